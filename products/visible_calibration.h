#pragma once

#include "products/calibration_figures.h"

namespace products {

// The albedo in percent that a visible band's count stands for, from the satellite's slope and
// intercept: approximate, since the instrument drifts from these figures as it ages.
double albedoPercent(const VisibleBand& band, double count);

} // namespace products
