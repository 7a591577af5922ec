// tulma-decode over archives as a user runs it: recordings named in a list read as it comes
// (--files-from, --null), the JSON report read by Python's own json module and held against the
// text report, recordings that are up to date left alone, and an archive split between two
// runs as two machines would share it. No output of a listed batch may replace a recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/tulma_run.h"
#include "tests/tools/support/tool_chain.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The JSON report of a run, read by Python's json and held against the run's text report and
// errors: "decoded NAME", "up-to-date NAME", "failed KIND NAME", sorted, one a line.
std::string checkedReport(const TempFolder& folder, const std::string& report, const ToolRun& run) {
    folder.write("text.out", bytesOf(run.output));
    folder.write("errors.out", bytesOf(run.errors));
    ToolRun checked = runShellCommand(folder, "PYTHONIOENCODING=utf-8 " + quoted(TULMA_PYTHON3) +
                                                  " " + quoted(TULMA_REPORT_CHECK) + " " + report +
                                                  " text.out errors.out");
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
    return checked.output;
}

// Short recordings of tulma's own kinds and others, made by tulma-synth.
void makeRecordings(const TempFolder& folder, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        ToolRun made =
            runSynth(folder, {"--lines", "12", "--seed", std::to_string(i + 1), names[i]});
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
    }
}

long modifiedNanoseconds(const TempFolder& folder, const std::string& name) {
    struct stat status {};
    if (stat((folder / name).c_str(), &status) != 0) return -1;
    return status.st_mtim.tv_sec * 1000000000L + status.st_mtim.tv_nsec;
}

// A list with an empty entry, a missing recording and a name that holds a line end (written
// with --null): each is told in both reports with its kind, the rest decoded, exit status 1.
TEST(DecodeList, BadEntriesAreToldAndTheRestDecoded) {
    const struct {
        std::string name;
        std::string list;      // the list's bytes
        std::string arguments; // after tulma-decode
        std::string expected;  // checkedReport's lines
        std::vector<std::string> pictures;
    } cases[] = {
        {"a line list with an empty line and a missing recording",
         "one.wav\n\nmissing.wav\ntwo.bin\n",
         "--files-from list",
         "decoded one.wav\ndecoded two.bin\nfailed empty-name \nfailed unreadable missing.wav\n",
         {"one.png", "two.png"}},
        {"a last name without its line end, from standard input",
         "two.bin\none.wav",
         "--files-from - < list",
         "decoded one.wav\ndecoded two.bin\n",
         {"one.png", "two.png"}},
        {"a NUL list with a name that holds a line end",
         std::string("one.wav\0new\nline.wav\0\0missing.wav\0", 34),
         "--null --files-from list",
         "decoded new\\nline.wav\ndecoded one.wav\nfailed empty-name \nfailed unreadable "
         "missing.wav\n",
         {"new\nline.png", "one.png"}},
        {"the same name in a line list is two names, neither there",
         "new\nline.wav\none.wav\n",
         "--files-from list",
         "decoded one.wav\nfailed unreadable line.wav\nfailed unreadable new\n",
         {"one.png"}},
        {"a recording given before the list and in it",
         "one.wav\ntwo.bin\n",
         "one.wav --files-from list",
         "decoded one.wav\ndecoded two.bin\nfailed given-twice one.wav\n",
         {"one.png", "two.png"}},
        {"a name with a quote, a backslash and a byte that is no UTF-8",
         "q\"\\\xff.wav\n",
         "--files-from list",
         "decoded q\"\\\xef\xbf\xbd.wav\n",
         {"q\"\\\xff.png"}},
        {"a folder and a picture in the list",
         "sub\none.wav\none.png\n",
         "--files-from list",
         "decoded one.wav\nfailed replaces-recording one.png\nfailed unreadable sub\n",
         {"one.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        makeRecordings(folder, {"one.wav", "two.bin", "new\nline.wav", "q\"\\\xff.wav"});
        fs::create_directory(folder / "sub");
        folder.write("list", bytesOf(c.list));
        ToolRun run = runShellCommand(folder, quoted(decodeBinary()) +
                                                  " -j 2 --report-json report.json " + c.arguments);
        EXPECT_EQ(run.exitStatus, c.expected.find("failed") != std::string::npos ? 1 : 0)
            << run.errors;
        EXPECT_EQ(checkedReport(folder, "report.json", run), c.expected);
        for (const std::string& picture : c.pictures)
            EXPECT_TRUE(folder.exists(picture)) << picture;
        EXPECT_FALSE(folder.exists("two.png") && c.expected.find("two.bin") == std::string::npos);
    }
}

// A list is decoded a part at a time (four first with -j 1, then more): the lines that tell of
// each recording done count on from one part to the next.
TEST(DecodeList, ItsProgressGoesOnAcrossItsParts) {
    TempFolder folder;
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"};
    makeRecordings(folder, names);
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    folder.write("list", bytesOf(list));
    ToolRun run = runDecode(folder, {"-j", "1", "--files-from", "list"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string told = "tulma-decode: [" + std::to_string(i + 1) + "/";
        EXPECT_EQ(countOf(run.errors, told), 1) << told << "\n" << run.errors;
    }
    EXPECT_TRUE(contains(run.errors, "tulma-decode: [6/6] f.wav: 2080 x ")) << run.errors;
}

// A list that a slow program is still writing: the recordings named so far are decoded while
// it waits for the rest. The writer names the second recording only once the first one's
// picture is there, and gives up after a minute, leaving word that it had to.
TEST(DecodeList, IsDecodedAsItComes) {
    TempFolder folder;
    makeRecordings(folder, {"a.wav", "b.wav"});
    const std::string script =
        // The pipe made first: "mkfifo && ( ... ) &" would make it in the background too.
        "mkfifo list || exit 1; "
        "( printf 'a.wav\\n'; tries=0; "
        "  while [ ! -e a.png ] && [ $tries -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done; "
        "  [ -e a.png ] || touch gave-up; printf 'b.wav\\n' ) > list & " +
        quoted(decodeBinary()) +
        " -q --files-from list --report-json report.json; status=$?; wait; exit $status";
    ToolRun run = runShellCommand(folder, script);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_FALSE(folder.exists("gave-up")) << "a.wav waited for the end of the list";
    EXPECT_TRUE(folder.exists("a.png") && folder.exists("b.png"));
}

// The recordings that a list names cannot be known before they are read, so a listed
// recording's output may replace only a file that tulma-decode writes: a picture's place holds
// a PNG, a stream's no recording. Whatever the list's order, no recording is written over.
TEST(DecodeList, NoOutputReplacesARecording) {
    const struct {
        std::string name;
        std::string setup;
        std::string list;
        std::string arguments;
        std::string expected;
        std::string says;
    } cases[] = {
        {"a picture that links to a later recording", "ln -s b.bin a.png", "a.wav\nb.bin\n", "",
         "decoded b.bin\nfailed replaces-recording a.wav\n",
         "the output a.png of a.wav would replace a file that is not a PNG picture"},
        {"the same, one at a time", "ln -s b.bin a.png", "a.wav\nb.bin\n", "-j 1",
         "decoded b.bin\nfailed replaces-recording a.wav\n",
         "would replace a file that is not a PNG picture"},
        {"a picture that links to an earlier recording", "ln -s b.bin a.png", "b.bin\na.wav\n", "",
         "decoded b.bin\nfailed replaces-recording a.wav\n",
         "the output a.png of a.wav would replace a file that is not a PNG picture"},
        {"a picture that is a hard link of a later recording", "ln c.wav a.png", "a.wav\nc.wav\n",
         "", "decoded c.wav\nfailed replaces-recording a.wav\n",
         "would replace a file that is not a PNG picture"},
        {"a raw stream that links to a later raw recording", "ln -s b.bin a.img", "a.wav\nb.bin\n",
         "--raw", "decoded b.bin\nfailed replaces-recording a.wav\n",
         "the output a.img of a.wav would replace a recording, which is no output of tulma-decode"},
        {"a raw stream that is a hard link of a later WAV", "ln c.wav a.img", "a.wav\nc.wav\n",
         "--raw", "decoded c.wav\nfailed replaces-recording a.wav\n", "would replace a recording"},
        {"a later recording that an earlier picture replaced", "", "a.wav\na.png\n", "",
         "decoded a.wav\nfailed replaces-recording a.png\n",
         "a.png is an output of a.wav in this batch (the picture's name), no recording"},
        {"a picture given as a recording", "", "a.truth.png\n", "",
         "failed not-audio a.truth.png\n",
         "cannot read a.truth.png: format not recognised (it is a PNG picture, not a recording)"},
        {"two recordings that give one picture", "", "a.wav\na.bin\n", "",
         "decoded a.wav\nfailed shared-output a.bin\n", "a.wav and a.bin would both give a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        makeRecordings(folder, {"a.wav", "b.bin", "c.wav"});
        ASSERT_EQ(runShellCommand(folder, "cp b.bin a.bin").exitStatus, 0);
        if (!c.setup.empty()) {
            ASSERT_EQ(runShellCommand(folder, c.setup).exitStatus, 0) << c.setup;
        }
        const FolderSnapshot before = snapshotOf(folder);
        folder.write("list", bytesOf(c.list));
        ToolRun run = runShellCommand(folder, quoted(decodeBinary()) + " " + c.arguments +
                                                  " --report-json report.json --files-from list");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(contains(run.errors, c.says)) << run.errors;
        EXPECT_EQ(checkedReport(folder, "report.json", run), c.expected);
        for (const char* recording : {"a.wav", "b.bin", "c.wav", "a.bin"}) {
            EXPECT_EQ(folder.read(recording), before.at(recording))
                << recording << " was written over";
        }
    }
}

// A pass located on the Earth, its telemetry read: the report's own fields (the suggested
// factors, the sensors, each frame's black body, the contrast, the satellite and start with
// their sources, the direction and corners) agree with the text report's lines of them.
TEST(DecodeReportJson, FieldsOfTheirOwnAgreeWithTheText) {
    const std::string elements = std::string(TULMA_GEO_TEST_DATA) + "/weather.tle";
    // An SDR# name: the time (UTC) and NOAA-19's downlink frequency.
    const std::string named = "SDRSharp_20210312_102000Z_137100000Hz_AF.wav";
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::vector<std::string> fields; // as the JSON report writes them
    } cases[] = {
        {"satellite and start from the name",
         {"--tle", elements, "--telemetry", named},
         {"\"sensors\":{\"A\":\"2\",\"B\":\"4\"}", "\"sensor_changes\":[]",
          "\"from\":\"telemetry\",\"frames\":2", "\"satellite_from\":\"file-name-frequency\"",
          "\"satellite_evidence\":\"137100000Hz\"", "\"start_time\":\"2021-03-12T10:20:00.000Z\"",
          "\"direction\":\"northbound\"", "\"start_guessed\":false",
          "\"start_source\":\"file-name\""}},
        {"satellite and start given",
         {"--tle", elements, "--satellite", "19", "--start", "2021-03-12T10:20:00Z", "pass.wav"},
         {"\"satellite_from\":\"given\"", "\"start_source\":\"given\"",
          "\"direction\":\"northbound\""}},
    };
    TempFolder folder;
    ToolRun made =
        runSynth(folder, {"--tle", elements, "--start", "2021-03-12T10:20:00Z", "--satellite", "19",
                          "--lines", "300", "--rate", "11025", "--snr", "30", named});
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    fs::copy_file(folder / named, folder / "pass.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--report-json", "report.json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ToolRun run = runDecode(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(checkedReport(folder, "report.json", run),
                  "decoded " + c.arguments.back() + "\n");
        const std::vector<uint8_t> bytes = folder.read("report.json");
        const std::string report(bytes.begin(), bytes.end());
        for (const std::string& field : c.fields)
            EXPECT_TRUE(contains(report, field)) << field << "\n" << report;
        // Every frame's black body is known but the last, cut short by the picture's end.
        EXPECT_TRUE(contains(report, "\"black_body_kelvin\":[2")) << report;
        EXPECT_TRUE(contains(report, ",null],")) << report;
    }
}

// The JSON report on standard output takes the text report's place there; it is the same
// whether the recordings come as arguments or in a list.
TEST(DecodeReportJson, OnStandardOutputInPlaceOfTheText) {
    TempFolder folder;
    makeRecordings(folder, {"a.wav", "b.bin"});
    ToolRun fromArguments = runDecode(folder, {"--report-json", "-", "a.wav", "b.bin"});
    ASSERT_EQ(fromArguments.exitStatus, 0) << fromArguments.errors;
    std::istringstream lines(fromArguments.output);
    int objects = 0;
    for (std::string line; std::getline(lines, line); ++objects) {
        EXPECT_TRUE(line.starts_with("{\"recording\":")) << line;
        EXPECT_TRUE(contains(line, "\"status\":\"decoded\"")) << line;
    }
    EXPECT_EQ(objects, 2) << fromArguments.output;

    ToolRun text = runDecode(folder, {"--report-json", "report.json", "a.wav", "b.bin"});
    ASSERT_EQ(text.exitStatus, 0) << text.errors;
    EXPECT_EQ(checkedReport(folder, "report.json", text), "decoded a.wav\ndecoded b.bin\n");

    // A report that would replace a recording is refused before any work.
    ToolRun refused = runDecode(folder, {"--report-json", "b.bin", "a.wav"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.errors, "tulma-decode: error: --report-json b.bin is a file that is no JSON "
                              "report: name another\n");
    // Nor may a picture replace the report, nor the report be read as a recording.
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } clashes[] = {
        {{"--report-json", "a.png", "a.wav"},
         "the output a.png of a.wav is the JSON report's name: give --report-json another"},
        {{"--report-json", "./new.json", "new.json"},
         "the recording new.json is the JSON report's name (as ./new.json)"},
    };
    for (const auto& clash : clashes) {
        SCOPED_TRACE(clash.says);
        const FolderSnapshot before = snapshotOf(folder);
        ToolRun run = runDecode(folder, clash.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(contains(run.errors, "tulma-decode: error: " + clash.says)) << run.errors;
        EXPECT_TRUE(snapshotOf(folder) == before) << "the folder changed";
    }
    ToolRun both = runDecode(folder, {"--report-json", "-", "-o", "-", "a.wav"});
    EXPECT_EQ(both.exitStatus, 1);
    EXPECT_TRUE(
        contains(both.errors, "the picture and the JSON report cannot both go to standard output"))
        << both.errors;
}

// A recording whose outputs are all newer than it and than the tool is up to date: not decoded
// again, its picture untouched. A batch run again after one recording changed and one picture
// was lost (as an interrupted one leaves it) decodes those two alone.
TEST(DecodeSkipExisting, OnlyWhatIsLeftIsDecoded) {
    TempFolder folder;
    makeRecordings(folder, {"a.wav", "b.bin", "c.wav", "d.wav"});
    folder.write("list", bytesOf("a.wav\nb.bin\nc.wav\nd.wav\n"));
    // Made an hour ago: a clock that ticks coarser than a decode takes cannot make a picture
    // seem as old as its recording.
    ASSERT_EQ(runShellCommand(folder, "touch -d '-1 hour' a.wav b.bin c.wav d.wav").exitStatus, 0);
    ToolRun first = runDecode(folder, {"--raw", "--skip-existing", "--files-from", "list"});
    ASSERT_EQ(first.exitStatus, 0) << first.errors;
    const long pictureTime = modifiedNanoseconds(folder, "a.png");

    ToolRun again = runDecode(
        folder, {"--raw", "--skip-existing", "--report-json", "r.json", "--files-from", "list"});
    ASSERT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(checkedReport(folder, "r.json", again),
              "up-to-date a.wav\nup-to-date b.bin\nup-to-date c.wav\nup-to-date d.wav\n");
    EXPECT_EQ(modifiedNanoseconds(folder, "a.png"), pictureTime);

    // Changed after its outputs; a picture missing; a stream missing; both there.
    ASSERT_EQ(
        runShellCommand(folder, "touch -d '+1 minute' a.wav && rm c.png && rm d.img").exitStatus,
        0);
    ToolRun rest = runDecode(
        folder, {"--raw", "--skip-existing", "--report-json", "r.json", "--files-from", "list"});
    ASSERT_EQ(rest.exitStatus, 0) << rest.errors;
    EXPECT_EQ(checkedReport(folder, "r.json", rest),
              "decoded a.wav\ndecoded c.wav\ndecoded d.wav\nup-to-date b.bin\n");
    EXPECT_TRUE(folder.exists("c.png") && folder.exists("d.img"));

    // Without the option every recording is decoded again.
    ToolRun all = runDecode(folder, {"--raw", "--report-json", "r.json", "--files-from", "list"});
    ASSERT_EQ(all.exitStatus, 0) << all.errors;
    EXPECT_EQ(checkedReport(folder, "r.json", all),
              "decoded a.wav\ndecoded b.bin\ndecoded c.wav\ndecoded d.wav\n");
    EXPECT_NE(modifiedNanoseconds(folder, "b.png"), -1);
}

// The README's recipe for many machines, run on this one: the list split in two halves, each
// decoded by a run of its own with its own JSON report, the reports joined with cat.
TEST(DecodeManyMachines, TwoHalvesOfAListGiveOneReport) {
    TempFolder folder;
    const std::vector<std::string> names = {"p1.wav", "p2.bin", "p3.voc", "p4.wav", "p5.wav"};
    makeRecordings(folder, names);
    const std::string recipe =
        "ls p*.wav p*.bin p*.voc > all.list && split -n l/2 -d all.list part. && "
        "for part in part.0?; do " +
        quoted(decodeBinary()) +
        " --skip-existing --files-from $part --report-json $part.json > $part.txt & done; wait && "
        "cat part.0?.json > report.json && for text in part.0?.txt; do cat $text; echo; done";
    ToolRun run = runShellCommand(folder, recipe);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(folder.exists("part.00.json") && folder.exists("part.01.json"));
    EXPECT_EQ(checkedReport(folder, "report.json", run),
              "decoded p1.wav\ndecoded p2.bin\ndecoded p3.voc\ndecoded p4.wav\ndecoded p5.wav\n");
}

} // namespace
