#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/demod_settings.h"

// How tulma ran to make the stream, told as tulma's own arguments ("pass.voc /C-601"), split
// as a shell splits them ("'my pass.wav' /C+0"): read by tulma's own command line, so that the
// start values of each kind of recording and every option mean exactly what they mean to
// tulma. False with the reason in `error`: the words cannot be split, or tulma refuses them
// (its own message, on one line).
[[nodiscard]] bool readTulmaRun(const std::string& arguments, DemodSettings& settings, std::string& error);

// The same for arguments already split into words.
[[nodiscard]] bool readTulmaWords(std::span<const std::string_view> words, DemodSettings& settings,
                                  std::string& error);

// Why no run of tulma with these settings writes a stream whose lines can be measured (it
// writes no pixel, or stops at its first blocks), or nothing when a run can. `vocBlockSamples`
// is the length of the sound blocks of a .VOC recording.
[[nodiscard]] std::optional<std::string> whyNoRunCanHave(const DemodSettings& settings, long vocBlockSamples);
