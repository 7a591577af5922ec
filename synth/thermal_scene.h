#pragma once

#include "images/grey_picture.h"
#include "products/picture_products.h"
#include "synth/instrument.h"

namespace synth {

// Scenes given in kelvin, and the truth in kelvin of what was sent.

// The words of a thermal channel for a picture of scene temperatures (909 words wide): each
// grey maps linearly onto coldest (black) .. warmest (white).
images::GreyPicture sceneWords(const images::GreyPicture& temperatures, double coldestKelvin,
                               double warmestKelvin, const InstrumentChannel& channel);

// The temperature of every picture word of the thermal channels of a true picture of 2080-word
// lines: a line holds channel A's 909 words, then B's, for each channel that is thermal.
products::TemperatureTable truthInKelvin(const images::GreyPicture& truth,
                                         const Instrument& instrument);

} // namespace synth
