// Which satellite: as given, or read from a recording's name, by name or downlink frequency.
#include "pass/satellite_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Looks each satellite up by its NOAA number and compares the catalogue number, downlink and name
// found there. The hyphenated names are the form the descriptions in the last test print.
TEST(PassSatellite, KnowsTheThreeSatellitesCatalogueNumbersAndDownlinks) {
    struct Row {
        int noaa, catalogue;
        double megahertz;
        const char* name;
    };
    const Row rows[] = {{15, 25338, 137.620, "NOAA-15"},
                        {18, 28654, 137.9125, "NOAA-18"},
                        {19, 33591, 137.100, "NOAA-19"}};
    // A satellite added to the known ones needs a row above as well as a new count here.
    ASSERT_EQ(pass::knownSatellites().size(), 3u);
    for (const Row& row : rows) {
        const auto satellite = pass::satelliteOfNoaaNumber(row.noaa);
        ASSERT_TRUE(satellite.has_value());
        EXPECT_EQ(satellite->catalogNumber, row.catalogue);
        EXPECT_DOUBLE_EQ(satellite->downlinkMHz, row.megahertz);
        EXPECT_EQ(satellite->name, row.name);
    }
    // 17 lies between known numbers, so the lookup has to match exactly and not take the nearest.
    EXPECT_FALSE(pass::satelliteOfNoaaNumber(17).has_value());
}

TEST(PassSatellite, ReadsTheRecordingsName) {
    using Source = pass::SatelliteSource;
    struct Case {
        const char* name;
        // No value means that no satellite may be found; the row's source and evidence are then
        // fillers the loop does not compare.
        std::optional<int> noaa;
        Source source;
        // The part of the name that decided it, letter case, separators and unit kept as written.
        const char* evidence;
    };
    // Only the last part of a path counts: a NOAA19 file in a NOAA15 folder gives 19, and a NOAA19
    // folder alone gives nothing. A bare number is read by its size, 137620000 as Hz and 137.62 as
    // MHz, but one followed by SPS is no frequency. The rows bracket the tolerance: 137.910 MHz is
    // 2.5 kHz from NOAA-18's downlink and accepted, 137.130 MHz is 30 kHz from NOAA-19's and
    // refused.
    const Case cases[] = {
        {"NOAA19.wav", 19, Source::NameInFileName, "NOAA19"},
        {"pass_NOAA-19_good.wav", 19, Source::NameInFileName, "NOAA-19"},
        {"noaa_15.wav", 15, Source::NameInFileName, "noaa_15"},
        {"Noaa 18 evening.flac", 18, Source::NameInFileName, "Noaa 18"},
        {"N18_pass.wav", 18, Source::NameInFileName, "N18"},
        {"2021-03-12-n15.wav", 15, Source::NameInFileName, "n15"},
        {"NOAA-18-20231015-131302.wav", 18, Source::NameInFileName, "NOAA-18"},
        {"/records/NOAA15/NOAA19-20210312-153000.wav", 19, Source::NameInFileName, "NOAA19"},
        {"SDRSharp_20210312_153000Z_137100000Hz_AF.wav", 19, Source::FrequencyInFileName,
         "137100000Hz"},
        {"gqrx_20190825_182745_137620000.wav", 15, Source::FrequencyInFileName, "137620000"},
        {"2021-03-12_15-30-00_48000SPS_137912500Hz.wav", 18, Source::FrequencyInFileName,
         "137912500Hz"},
        {"pass_137.9125MHz.wav", 18, Source::FrequencyInFileName, "137.9125MHz"},
        {"pass_137.62.wav", 15, Source::FrequencyInFileName, "137.62"},
        {"pass_137100kHz.wav", 19, Source::FrequencyInFileName, "137100kHz"},
        {"audio_137910000Hz_11-20-53_17-04-2025.wav", 18, Source::FrequencyInFileName,
         "137910000Hz"}, // 2.5 kHz off the downlink, as a receiver tuned in round kHz names it
        // Not a satellite of APT, inside longer words or numbers, or too far off a downlink.
        {"NOAA20.wav", std::nullopt, Source::Given, ""},
        {"noaa190.wav", std::nullopt, Source::Given, ""},
        {"snoaa19.wav", std::nullopt, Source::Given, ""},
        {"jan18.wav", std::nullopt, Source::Given, ""},
        {"N190.wav", std::nullopt, Source::Given, ""},
        {"/records/NOAA19/pass.wav", std::nullopt, Source::Given, ""},
        {"pass_137130000Hz.wav", std::nullopt, Source::Given, ""},
        {"pass_1137100000Hz.wav", std::nullopt, Source::Given, ""},
        {"pass_137100000SPS.wav", std::nullopt, Source::Given, ""},
        {"99999999999999999999999999999999999999.wav", std::nullopt, Source::Given, ""},
        {"", std::nullopt, Source::Given, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto finding = pass::satelliteOfRecordingName(c.name);
        // Comparing presence first, and stopping on a mismatch, means that c.noaa holds a value
        // wherever it is read below.
        ASSERT_EQ(finding.has_value(), c.noaa.has_value());
        if (!finding) continue;
        EXPECT_EQ(finding->satellite.noaaNumber, *c.noaa);
        EXPECT_EQ(finding->source, c.source);
        EXPECT_EQ(finding->evidence, c.evidence);
    }
}

// An option must be the satellite's name or number and nothing more, unlike a file name, which is
// searched: "NOAA-19 pass" is refused here although "Noaa 18 evening.flac" is found above.
TEST(PassSatellite, TakesTheGivenSatelliteAndRefusesOthers) {
    const struct {
        const char* text;
        int noaa;
    } good[] = {{"15", 15}, {"18", 18}, {"19", 19}, {"NOAA-19", 19}, {"n19", 19}, {"noaa_15", 15}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        const auto finding = pass::satelliteOfOption(c.text);
        ASSERT_TRUE(finding.has_value()) << finding.error().message;
        EXPECT_EQ(finding->satellite.noaaNumber, c.noaa);
        EXPECT_EQ(finding->source, pass::SatelliteSource::Given);
    }
    // "1" begins all three numbers and "19x" begins with a whole one, so neither a prefix nor
    // trailing text may match.
    for (const char* text : {"20", "NOAA-20", "19x", "NOAA-19 pass", "", "nineteen", "1"}) {
        SCOPED_TRACE(text);
        const auto finding = pass::satelliteOfOption(text);
        ASSERT_FALSE(finding.has_value());
        EXPECT_EQ(finding.error().kind, pass::PassErrorKind::UnknownSatellite);
        // Each refusal lists the satellites that would be accepted, the empty text's included.
        EXPECT_NE(finding.error().message.find("NOAA-15, NOAA-18 and NOAA-19"), std::string::npos);
    }
}

TEST(PassSatellite, DescribesWhereTheSatelliteCameFrom) {
    // The wording depends on the source: the option and the name are quoted, the frequency is not.
    // The results are dereferenced unchecked because the tests above cover texts of these forms.
    EXPECT_EQ(pass::describeSatellite(*pass::satelliteOfOption("19")), "NOAA-19 (given as \"19\")");
    EXPECT_EQ(pass::describeSatellite(*pass::satelliteOfRecordingName("noaa_15.wav")),
              "NOAA-15 (the file name's \"noaa_15\")");
    EXPECT_EQ(pass::describeSatellite(*pass::satelliteOfRecordingName("x_137912500Hz.wav")),
              "NOAA-18 (the downlink frequency 137912500Hz in the file name)");
}

} // namespace
