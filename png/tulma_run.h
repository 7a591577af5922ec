#pragma once

#include <string>

#include "frontend/demod_settings.h"

// How tulma ran to make the stream, told as tulma's own arguments ("pass.voc /C-601"): read by
// tulma's own command line, so that the start values of each kind of recording and every
// option mean exactly what they mean to tulma. False with tulma's message in `error`.
bool readTulmaRun(const std::string& arguments, DemodSettings& settings, std::string& error);
