/*
 * Decides whether a file holds I/Q pairs and, if so, where they start, how many there are, and
 * their format, rate, centre frequency and start time. The name is read first, as some radio
 * programs write these facts into it, and the file is opened only if the name, its extension or
 * the request makes I/Q possible. One of three readers, for .sdriq, WAV or headerless data, then
 * fills an IqLayout from the header, the name and the request. They all end in finishLayout(),
 * which applies the rate asked for and checks the size. An empty optional means the file is not
 * taken as I/Q, while an error means it is, or was asked to be, but cannot be used.
 */
#include "baseband/recording_layout.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "formats/formatted.h"

namespace baseband {

namespace {

// Above this a two-channel WAV cannot be stereo sound: no audio card samples faster.
constexpr double kHighestAudioRate = 96000;
constexpr std::size_t kSdriqHeaderBytes = 32;

std::string figure(double value) { return formatted("%.0f", value); }

// Put together byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p. le32 and le64 build on it, low half first.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether `name` is of the form `pattern`, in any case: '#' stands for one digit, '*' for one
// or more, anything else for itself. The digits of each run of '#' and of each '*' go into
// `figures`. With `prefix`, the name may go on past the pattern.
bool matchName(const std::string& name, std::string_view pattern, std::vector<std::string>& figures,
               bool prefix = false) {
    // Cleared on every call, so one vector can serve several patterns in turn. After a failed
    // match it may hold the figures read up to that point.
    figures.clear();
    std::size_t at = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char want = pattern[p];
        if (want == '#' || want == '*') {
            const bool open = want == '*';
            // A '*' opens a figure of its own, a '#' only when it starts a run: "########_######"
            // gives two figures, of eight and six digits.
            if (open || p == 0 || pattern[p - 1] != '#') figures.emplace_back();
            std::size_t digits = 0;
            // A '*' takes every digit it meets and gives none back, so in a pattern it has to be
            // followed by something other than a digit.
            while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) &&
                   (open || digits < 1)) {
                figures.back() += name[at++];
                ++digits;
            }
            if (digits == 0) return false;
            continue;
        }
        if (at >= name.size() || std::tolower(static_cast<unsigned char>(name[at])) !=
                                     std::tolower(static_cast<unsigned char>(want))) {
            return false;
        }
        ++at;
    }
    // Without `prefix`, anything left over in the name is a mismatch.
    return prefix || at == name.size();
}

int number(const std::string& text, std::size_t at, std::size_t length) {
    // stoi throws on text without digits, so callers pass only figures that matchName() has
    // filled. It reads base ten even with a leading zero: "05" is 5.
    return std::stoi(text.substr(at, length));
}

// "YYYYMMDD" and "HHMMSS".
int64_t compactTime(const std::string& date, const std::string& time) {
    // The fixed places rely on the patterns having matched exactly eight and six digits. "093005"
    // is cut into 09, 30 and 05.
    return utcMilliseconds(number(date, 0, 4), number(date, 4, 2), number(date, 6, 2),
                           number(time, 0, 2), number(time, 2, 2), number(time, 4, 2), 0);
}

// The file, open for reading, with its size.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        // open() succeeds on a directory when only reading is asked for, so directories are turned
        // away here, with EISDIR as the reason.
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && !S_ISDIR(status.st_mode)) {
            size_ = status.st_size;
            return;
        }
        reason_ = fd_ < 0 ? errno : EISDIR;
        if (fd_ >= 0) ::close(fd_);
        // good() and the destructor both go by this value, and it keeps the descriptor from being
        // closed a second time.
        fd_ = -1;
    }
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns its descriptor; a copy would close it twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool good() const { return fd_ >= 0; }
    int reason() const { return reason_; }
    int64_t size() const { return size_; }
    // Up to `size` bytes from `offset`.
    std::size_t readAt(int64_t offset, uint8_t* into, std::size_t size) const {
        // pread may give fewer bytes than asked, so it is repeated until the buffer is full, the
        // file ends or an error comes. An end and an error look alike to the caller, who sees only
        // a count below `size`. pread leaves the file position alone, so reads may come in any
        // order.
        std::size_t got = 0;
        while (got < size) {
            ssize_t n = ::pread(fd_, into + got, size - got, offset + static_cast<int64_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    int fd_ = -1;
    int reason_ = 0;
    int64_t size_ = 0;
};

using LayoutResult = tulma::Result<std::optional<IqLayout>, BasebandError>;

BasebandError malformed(const std::string& message) {
    return {BasebandErrorKind::Malformed, message};
}

// What a WAV's header says.
struct WavHeader {
    int formatTag = 0; // 1 integer PCM, 3 float
    int channels = 0;
    double rate = 0;
    int bits = 0;
    bool auxi = false;
    std::optional<int64_t> auxiStart;
    std::optional<double> auxiCentre;
    int64_t dataOffset = -1;
    int64_t dataBytes = 0;
};

// Gives nothing only when the file does not begin as a RIFF WAVE. Otherwise the header comes back
// even if chunks are absent: without a data chunk dataOffset stays -1, which fromWav() tests. The
// walk stops at the data chunk, so the fmt and auxi chunks count only if they come before it.
std::optional<WavHeader> readWavHeader(const OpenFile& file) {
    uint8_t head[12];
    if (file.readAt(0, head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    WavHeader header;
    int64_t at = 12;
    while (at + 8 <= file.size()) {
        uint8_t chunk[8];
        if (file.readAt(at, chunk, 8) != 8) break;
        // Held in 64 bits, so that adding a 32-bit chunk length to a position cannot overflow.
        const int64_t length = le32(chunk + 4);
        const int64_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
            // Zeroed and read up to its own size, so a longer chunk cannot run past it and the
            // bytes a shorter one lacks read as 0.
            uint8_t fmt[40] = {};
            file.readAt(body, fmt, static_cast<std::size_t>(std::min<int64_t>(length, sizeof fmt)));
            header.formatTag = le16(fmt);
            header.channels = le16(fmt + 2);
            header.rate = le32(fmt + 4);
            header.bits = le16(fmt + 14);
            // 0xFFFE is the extensible form of the header, in which the real tag is the first two
            // bytes of the subformat identifier at offset 24. Without this step such a file would
            // match no format in wavFormat().
            if (header.formatTag == 0xFFFE && length >= 26) header.formatTag = le16(fmt + 24);
        } else if (std::memcmp(chunk, "auxi", 4) == 0) {
            // SDR#'s: the start and stop times (two Windows SYSTEMTIMEs), then the centre
            // frequency in hertz.
            header.auxi = true;
            uint8_t auxi[36];
            if (length >= 36 && file.readAt(body, auxi, sizeof auxi) == sizeof auxi) {
                // A SYSTEMTIME is eight 16-bit numbers, the third being the day of the week, so
                // offset 4 is skipped.
                const int year = le16(auxi), month = le16(auxi + 2), day = le16(auxi + 6);
                // A time left at zero fails here and auxiStart stays unset, which lets fromWav()
                // fall back on the name.
                if (year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
                    header.auxiStart =
                        utcMilliseconds(year, month, day, le16(auxi + 8), le16(auxi + 10),
                                        le16(auxi + 12), le16(auxi + 14));
                }
                // A centre of 0 counts as not given.
                if (const uint32_t centre = le32(auxi + 32)) header.auxiCentre = centre;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            header.dataOffset = body;
            // A recorder that stopped before it could write the length leaves it 0 or too long:
            // the pairs run to the end of the file.
            header.dataBytes =
                length == 0 || body + length > file.size() ? file.size() - body : length;
            break;
        }
        // RIFF chunks are padded to an even length: one of 5 bytes is followed by the next after
        // 6. Each round moves on by at least the 8 bytes of the chunk header, so the loop ends
        // even on lengths of 0.
        at = body + length + (length & 1);
    }
    return header;
}

// The tag and the width must both fit; 24-bit PCM, for one, gives nothing and is refused by
// fromWav().
std::optional<SampleFormat> wavFormat(const WavHeader& header) {
    if (header.formatTag == 1 && header.bits == 8) return SampleFormat::U8;
    if (header.formatTag == 1 && header.bits == 16) return SampleFormat::S16;
    if (header.formatTag == 3 && header.bits == 32) return SampleFormat::F32;
    return std::nullopt;
}

// A rate of the name against the header's: they must agree to the pair.
std::optional<BasebandError> rateDisagreement(const std::optional<NameFacts>& name,
                                              double headerRate, const std::string& header) {
    if (!name || !name->rate || std::abs(*name->rate - headerRate) < 0.5) return std::nullopt;
    return BasebandError{BasebandErrorKind::RateDisagreement,
                         "its name says " + figure(*name->rate) + " samples a second and its " +
                             header + " " + figure(headerRate) +
                             ": give the true rate with --iq-rate"};
}

// 16-bit pairs read as unsigned 8-bit ones put the high bytes, which stay near 0 or 255 for
// all but the loudest signals, in every other number, and the low bytes, spread evenly over
// the scale (a mean distance of 64 from its middle), in the others. Unsigned 8-bit I and Q
// lie alike about the middle.
bool looksSixteenBit(const OpenFile& file, int64_t offset) {
    std::vector<uint8_t> bytes(1 << 16);
    // Rounded down to a multiple of 4, the size of a 16-bit pair, so that even and odd places hold
    // equally many bytes.
    const std::size_t got = file.readAt(offset, bytes.data(), bytes.size()) & ~std::size_t{3};
    // Too few bytes to judge by, so the 8-bit format is left to stand.
    if (got < 1024) return false;
    double distance[2] = {0, 0};
    // 127.5 is the middle of 0 to 255. The 16-bit value -200 is stored as the bytes 56 and 255, at
    // distances 71.5 and 127.5; a quiet unsigned 8-bit signal stays close to 0 in both places.
    for (std::size_t i = 0; i < got; ++i) distance[i % 2] += std::abs(bytes[i] - 127.5);
    const double half = static_cast<double>(got) / 2;
    // Taken by size and not by place, so it does not matter which of the two places holds the high
    // bytes.
    const double high = std::max(distance[0], distance[1]) / half,
                 low = std::min(distance[0], distance[1]) / half;
    // One place must lie far from the middle and the other within 12 of the 64 that evenly spread
    // bytes give. Asking for both keeps a loud 8-bit signal, whose two places are alike, from
    // being taken for 16-bit.
    return high > 85 && low > 52 && low < 76;
}

tulma::Result<IqLayout, BasebandError> finishLayout(IqLayout layout, const OpenFile& file,
                                                    int64_t dataBytes, const IqRequest& request) {
    // Done before the check below, so a rate asked for replaces one from the header or name and
    // also fills in for a missing one.
    if (request.rate) {
        layout.rate = *request.rate;
        layout.rateSource = "--iq-rate";
    }
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(layout.rate > 0)) {
        return tulma::fail(
            BasebandError{BasebandErrorKind::UnknownRate,
                          "nothing says the rate of its I/Q pairs: give it with --iq-rate HZ"});
    }
    const auto size = static_cast<int64_t>(pairBytes(layout.format));
    if (dataBytes % size != 0) {
        return tulma::fail(BasebandError{
            BasebandErrorKind::PartialPair,
            "its " + std::to_string(dataBytes) + " bytes of samples are no whole number of " +
                std::string(formatWords(layout.format)) + " I/Q pairs (" + std::to_string(size) +
                " bytes each): is the format right (--iq u8|s8|s16|f32)?"});
    }
    // Zero bytes pass the remainder test above, so an empty recording needs a test of its own.
    if (dataBytes == 0) return tulma::fail(malformed("it holds no I/Q pairs"));
    if (layout.format == SampleFormat::U8 && looksSixteenBit(file, layout.dataOffset)) {
        return tulma::fail(
            BasebandError{BasebandErrorKind::WrongFormat,
                          "its samples look like signed 16-bit I/Q pairs, not unsigned 8-bit "
                          "ones: give --iq s16"});
    }
    // Exact, as a remainder was refused above.
    layout.pairs = dataBytes / size;
    return layout;
}

// "SDR#'s name", where a radio program's name told a fact.
std::string nameOf(const NameFacts& name) { return name.program + "'s name"; }

LayoutResult fromWav(const OpenFile& file, const WavHeader& header,
                     const std::optional<NameFacts>& name, const IqRequest& request) {
    std::string why;
    // The first reason that fits is kept as recognisedBy, so the order is one of precedence. Of
    // the names only SDR#'s is enough by itself; a WAV named in another program's way needs --iq,
    // an auxi chunk or a high rate. A rate of exactly 96000 is still taken as sound.
    if (request.format) {
        why = "--iq";
    } else if (header.auxi) {
        why = "its auxi chunk";
    } else if (name && name->program == "SDR#") {
        why = "its name";
    } else if (header.rate > kHighestAudioRate) {
        why = "its rate above 96 kHz";
    }
    if (why.empty() || header.channels != 2) {
        // When I/Q was asked for, a wrong number of channels is an error; otherwise the file
        // simply goes on as sound.
        if (request.format) {
            return tulma::fail(
                malformed("--iq takes a WAV of two channels, I and Q; this one has " +
                          std::to_string(header.channels)));
        }
        return std::optional<IqLayout>();
    }
    // Tested only once the file is known to be meant as I/Q, so a sound file is never refused on
    // this ground here.
    if (header.dataOffset < 0) return tulma::fail(malformed("its WAV header has no data chunk"));
    std::optional<SampleFormat> format = wavFormat(header);
    if (!format) {
        return tulma::fail(
            malformed("its I/Q pairs are of " + std::to_string(header.bits) +
                      "-bit samples of a kind tulma-decode does not read (unsigned 8-bit, "
                      "signed 16-bit and 32-bit float are read)"));
    }
    // --iq makes a WAV count as I/Q but does not override the sample format in its header.
    if (request.format && *request.format != *format) {
        return tulma::fail(BasebandError{
            BasebandErrorKind::WrongFormat,
            "its header says " + std::string(formatWords(*format)) + " I/Q pairs, not the " +
                std::string(formatWords(*request.format)) + " of --iq"});
    }
    if (auto disagreement = rateDisagreement(name, header.rate, "header"))
        return tulma::fail(*disagreement);
    IqLayout layout;
    layout.container = "WAV";
    layout.format = *format;
    layout.rate = header.rate;
    layout.rateSource = "the header";
    layout.dataOffset = header.dataOffset;
    // Centre and start are chosen separately, so one may come from the auxi chunk and the other
    // from the name.
    layout.centreFrequency = header.auxiCentre ? header.auxiCentre
                             : name            ? name->centreFrequency
                                               : std::nullopt;
    layout.startMilliseconds = header.auxiStart ? header.auxiStart
                               : name           ? name->startMilliseconds
                                                : std::nullopt;
    layout.centreFrom = header.auxiCentre ? "the auxi chunk" : name ? nameOf(*name) : "";
    layout.startFrom = header.auxiStart ? "the auxi chunk" : name ? nameOf(*name) : "";
    layout.recognisedBy = why;
    // A WAV holds whole pairs; a last one cut short by a recorder that stopped is left out.
    const int64_t whole =
        header.dataBytes - header.dataBytes % static_cast<int64_t>(pairBytes(*format));
    // `whole` is already a multiple of the pair size, so the partial-pair error cannot arise for a
    // WAV: of 1003 bytes of 16-bit pairs, 1000 are used.
    auto done = finishLayout(std::move(layout), file, whole, request);
    if (!done) return tulma::fail(done.error());
    return std::optional<IqLayout>(std::move(*done));
}

// SDRangel's file recorder: a 32-byte header (the rate, the centre frequency, the start time
// in milliseconds since 1970, the sample size in bits, and a CRC-32 of what comes before it),
// then 16-bit pairs, or 24-bit ones in 32 bits.
LayoutResult fromSdriq(const OpenFile& file, const std::optional<NameFacts>& name,
                       const IqRequest& request) {
    uint8_t head[kSdriqHeaderBytes];
    if (file.readAt(0, head, sizeof head) != sizeof head) {
        return tulma::fail(malformed("it is shorter than the 32-byte header of an .sdriq"));
    }
    // The inner call gives zlib's starting value. The sum covers the first 28 bytes and is
    // compared with the one stored in the last 4, before any field is relied on.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), head, 28));
    if (crc != le32(head + 28)) {
        return tulma::fail(malformed("its .sdriq header is damaged (its CRC-32 does not match)"));
    }
    // The fields lie at 0 (rate, 4 bytes), 4 (centre, 8), 12 (start, 8) and 20 (bits, 4). The 4
    // bytes at 24 count in the CRC but are not read.
    const uint32_t bits = le32(head + 20);
    if (bits != 16 && bits != 24) {
        return tulma::fail(malformed("its .sdriq header gives " + std::to_string(bits) +
                                     "-bit samples, where 16 or 24 are written"));
    }
    const double rate = le32(head);
    if (auto disagreement = rateDisagreement(name, rate, "header"))
        return tulma::fail(*disagreement);
    IqLayout layout;
    layout.container = "SDRangel .sdriq";
    layout.format = bits == 16 ? SampleFormat::S16 : SampleFormat::S32;
    layout.rate = rate;
    layout.rateSource = "the header";
    layout.dataOffset = kSdriqHeaderBytes;
    // Zero in either field leaves the value unset, though both labels below are set regardless.
    if (const uint64_t centre = le64(head + 4))
        layout.centreFrequency = static_cast<double>(centre);
    if (const uint64_t start = le64(head + 12))
        layout.startMilliseconds = static_cast<int64_t>(start);
    layout.centreFrom = layout.startFrom = "the .sdriq header";
    layout.recognisedBy = "its .sdriq header";
    if (request.format && *request.format != layout.format) {
        return tulma::fail(BasebandError{
            BasebandErrorKind::WrongFormat,
            "its header says " + std::string(formatWords(layout.format)) + " I/Q pairs, not the " +
                std::string(formatWords(*request.format)) + " of --iq"});
    }
    // Unlike in a WAV, the remainder is not trimmed, so a last pair cut short is reported as an
    // error by finishLayout().
    auto done = finishLayout(std::move(layout), file,
                             file.size() - static_cast<int64_t>(kSdriqHeaderBytes), request);
    if (!done) return tulma::fail(done.error());
    return std::optional<IqLayout>(std::move(*done));
}

LayoutResult fromRaw(const OpenFile& file, const std::optional<NameFacts>& name,
                     const IqRequest& request) {
    IqLayout layout;
    layout.container = "raw";
    // Needs a format from the request or from the name; recogniseIqRecording() checks this before
    // the call, and without it the dereference would be undefined.
    layout.format = request.format ? *request.format : *name->format;
    layout.recognisedBy = request.format ? "--iq" : "its name";
    if (name) {
        // A name without a rate leaves it to --iq-rate, or to finishLayout() to refuse.
        if (name->rate) {
            layout.rate = *name->rate;
            layout.rateSource = "the name";
        }
        layout.centreFrequency = name->centreFrequency;
        layout.startMilliseconds = name->startMilliseconds;
        layout.centreFrom = layout.startFrom = nameOf(*name);
    }
    // There is no header, so the whole file counts as samples.
    auto done = finishLayout(std::move(layout), file, file.size(), request);
    if (!done) return tulma::fail(done.error());
    return std::optional<IqLayout>(std::move(*done));
}

} // namespace

// Nothing is checked here: an hour of 24 gives midnight of the next day. Callers that need a valid
// date test it first, as readWavHeader() does.
int64_t utcMilliseconds(int year, int month, int day, int hour, int minute, int second,
                        int millisecond) {
    // Days from 1970-01-01 of a date of the Gregorian calendar (a year counted from March).
    const int y = year - (month <= 2);
    // Rounds down for negative years too, where plain division would round towards zero, so
    // yearOfEra stays within 0 to 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    // With March as month 0 the leap day falls at the end of the year, and (153 m + 2) / 5 gives
    // the days before month m: 31 for April, 306 for January.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, era 4, yearOfEra 369,
    // dayOfYear 306 and dayOfEra 135080; 584388 + 135080 - 719468 gives 0.
    const int64_t days = static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
    // `days` is 64-bit, which carries the whole product in 64 bits; in int the milliseconds would
    // overflow.
    return ((days * 24 + hour) * 60 + minute) * 60000 + static_cast<int64_t>(second) * 1000 +
           millisecond;
}

// Tries the full patterns of SDR# and GQRX first, then the looser SatDump form. Only the last part
// of the path is looked at, and a name that fits none gives nothing.
std::optional<NameFacts> factsOfName(const std::string& path) {
    const std::string name = baseName(path);
    NameFacts facts;
    std::vector<std::string> figures;
    if (matchName(name, "SDRSharp_########_######Z_*Hz_IQ.wav", figures)) {
        facts.program = "SDR#";
        facts.startMilliseconds = compactTime(figures[0], figures[1]);
        facts.centreFrequency = std::stod(figures[2]);
        facts.wav = true;
        return facts;
    }
    if (matchName(name, "gqrx_########_######_*_*_fc.raw", figures)) {
        facts.program = "GQRX";
        facts.startMilliseconds = compactTime(figures[0], figures[1]);
        // Here the centre comes before the rate; in SatDump's names it is the other way round.
        facts.centreFrequency = std::stod(figures[2]);
        facts.rate = std::stod(figures[3]);
        facts.format = SampleFormat::F32;
        return facts;
    }
    // SatDump's: "[YYYY-MM-DD_HH-MM-SS_...]RATESPS_FREQHz.EXT", the rate after the last '_'
    // before "SPS_" (or at the start).
    const std::string lower = lowerCase(name);
    const std::size_t sps = lower.rfind("sps_");
    // Also keeps sps - 1 below from wrapping round.
    if (sps == std::string::npos || sps == 0) return std::nullopt;
    // Steps back over the digits before "sps_". In "x_250000SPS_137100000Hz.cs16" sps is 8 and the
    // last character that is no digit is at 1, so the rate starts at 2. Lowering the case keeps
    // the length, so places in `lower` hold in `name`.
    const std::size_t rateStart = lower.find_last_not_of("0123456789", sps - 1);
    const std::size_t from = rateStart == std::string::npos ? 0 : rateStart + 1;
    // Refuses a name with no digits there, or with digits joined to something other than '_', as
    // in "a250000SPS_".
    if (from == sps || (from > 0 && lower[from - 1] != '_')) return std::nullopt;
    if (!matchName(name.substr(from), "*SPS_*Hz.", figures, true)) return std::nullopt;
    const std::string extension = lowerExtension(name);
    // The extension must follow "Hz." directly: in the example above "hz." is at 21, and 21 + 3
    // equals 28 - 4. A name with a further part between them, such as "Hz.part.cs16", is refused.
    if (extension.empty() || lower.find("hz.", sps) + 3 != name.size() - extension.size())
        return std::nullopt;
    facts.program = "SatDump";
    facts.rate = std::stod(figures[0]);
    facts.centreFrequency = std::stod(figures[1]);
    std::vector<std::string> date;
    // The date is optional: a name without one in its first 19 characters keeps its rate and
    // centre and has no start time.
    if (matchName(name.substr(0, std::min<std::size_t>(name.size(), 19)), "####-##-##_##-##-##",
                  date)) {
        facts.startMilliseconds =
            utcMilliseconds(std::stoi(date[0]), std::stoi(date[1]), std::stoi(date[2]),
                            std::stoi(date[3]), std::stoi(date[4]), std::stoi(date[5]), 0);
    }
    // An extension not listed leaves the format unset, and the file then needs --iq unless it has
    // a header of its own.
    if (extension == "cu8" || extension == "u8") facts.format = SampleFormat::U8;
    if (extension == "cs8" || extension == "s8") facts.format = SampleFormat::S8;
    if (extension == "cs16" || extension == "s16") facts.format = SampleFormat::S16;
    if (extension == "cf32" || extension == "f32" || extension == "raw")
        facts.format = SampleFormat::F32;
    facts.wav = extension == "wav";
    return facts;
}

// The entry point. Its order matters: the tests on the name cost no file access, a recognised
// header comes before any headerless reading, and fromRaw() is left for last because it would
// accept bytes of any kind.
tulma::Result<std::optional<IqLayout>, BasebandError>
recogniseIqRecording(const std::string& path, const IqRequest& request) {
    if (path == "-") {
        if (request.format) {
            return tulma::fail(
                BasebandError{BasebandErrorKind::Unreadable,
                              "baseband recordings are read from files, not standard input"});
        }
        return std::optional<IqLayout>();
    }
    const std::optional<NameFacts> name = factsOfName(path);
    const std::string extension = lowerExtension(path);
    const bool mayBeIq = request.format || name || extension == "sdriq" || extension == "wav";
    if (!mayBeIq) return std::optional<IqLayout>();
    OpenFile file(path);
    if (!file.good()) {
        // The audio path names the cause in its own words, unless I/Q was asked for.
        if (!request.format && !name && extension != "sdriq") return std::optional<IqLayout>();
        return tulma::fail(
            BasebandError{BasebandErrorKind::Unreadable, std::strerror(file.reason())});
    }
    // Goes by the extension alone, even with --iq; the CRC in the header then confirms it.
    if (extension == "sdriq") return fromSdriq(file, name, request);
    // Goes by the content, so a WAV under another extension is still read by its header and not as
    // raw samples.
    if (std::optional<WavHeader> wav = readWavHeader(file))
        return fromWav(file, *wav, name, request);
    // Called .wav but without a WAV header: it is read as raw pairs only when --iq gives the
    // format.
    if (extension == "wav" && !request.format) return std::optional<IqLayout>();
    if (!request.format && !(name && name->format)) return std::optional<IqLayout>();
    return fromRaw(file, name, request);
}

} // namespace baseband
