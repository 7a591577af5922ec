#include "audio/sound_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "audio/byte_spool.h"

namespace audio {

namespace {

// libsndfile's messages end in a full stop and start in capitals: put them in the middle of
// a line.
std::string asClause(std::string text) {
    while (!text.empty() &&
           (text.back() == '.' || std::isspace(static_cast<unsigned char>(text.back())))) {
        text.pop_back();
    }
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    // A decoder's own report comes as "Error : ..." (libFLAC's "flac decoder lost sync").
    if (text.starts_with("error : ")) text.erase(0, 8);
    return text;
}

std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        return "unknown";
    return info.name;
}

AudioError systemError(int number) { return {AudioErrorKind::Unreadable, std::strerror(number)}; }

// Reads the pipe into the spool until it holds `upTo` bytes or the pipe ends (`ended`).
bool readPipe(int fd, ByteSpool& spool, int64_t upTo, int64_t sizeLimit, bool& ended,
              AudioError& error) {
    std::vector<uint8_t> buffer(64 * 1024);
    ended = false;
    while (spool.size() < upTo) {
        const auto wanted = static_cast<std::size_t>(
            std::min<int64_t>(upTo - spool.size(), static_cast<int64_t>(buffer.size())));
        ssize_t n = ::read(fd, buffer.data(), wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = systemError(errno);
            return false;
        }
        if (n == 0) {
            ended = true;
            return true;
        }
        if (spool.size() + n > sizeLimit) {
            error = {AudioErrorKind::TooLong,
                     "it holds more than the " + std::to_string(sizeLimit) +
                         " bytes that are held of a pipe in a format that is read whole; "
                         "save it to a file and decode that"};
            return false;
        }
        std::string reason;
        if (!spool.append(buffer.data(), static_cast<std::size_t>(n), reason)) {
            error = {AudioErrorKind::TemporaryFile,
                     "cannot hold the input in a temporary file: " + reason};
            return false;
        }
    }
    return true;
}

// The first bytes in a pipe, left in it: copied by tee(2), which takes nothing out. Nothing
// when the input is no pipe or has ended.
std::vector<uint8_t> peekPipe(int fd) {
    std::vector<uint8_t> bytes;
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC) != 0) return bytes;
    ssize_t n;
    do {
        n = ::tee(fd, copy[1], SoundFile::kRecognitionBytes, 0);
    } while (n < 0 && errno == EINTR);
    ::close(copy[1]);
    if (n > 0) {
        bytes.resize(static_cast<std::size_t>(n));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = ::read(copy[0], bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    ::close(copy[0]);
    return bytes;
}

// libsndfile's virtual I/O over the spool of a pipe.
using SpoolCursor = SoundFile::SpoolCursor;

sf_count_t spoolLength(void* data) { return static_cast<SpoolCursor*>(data)->spool->size(); }

sf_count_t spoolSeek(sf_count_t offset, int whence, void* data) {
    auto* cursor = static_cast<SpoolCursor*>(data);
    int64_t base = whence == SEEK_CUR   ? cursor->position
                   : whence == SEEK_END ? cursor->spool->size()
                                        : 0;
    if (base + offset < 0) return -1;
    cursor->position = base + offset;
    return cursor->position;
}

sf_count_t spoolRead(void* into, sf_count_t count, void* data) {
    auto* cursor = static_cast<SpoolCursor*>(data);
    int64_t n = cursor->spool->readAt(cursor->position, static_cast<uint8_t*>(into),
                                      static_cast<std::size_t>(count));
    if (n > 0) cursor->position += n;
    return n < 0 ? 0 : n;
}

sf_count_t spoolWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t spoolTell(void* data) { return static_cast<SpoolCursor*>(data)->position; }

// libsndfile only reads the table, whatever its declaration says.
const SF_VIRTUAL_IO kSpoolIo{spoolLength, spoolSeek, spoolRead, spoolWrite, spoolTell};

// libsndfile keeps the error of an open that failed in one place for the whole process: opens
// in several threads at once take turns, so that each reads its own error.
std::mutex& openingTurn() {
    static std::mutex turn;
    return turn;
}

// libsndfile closes the descriptor it is given when it cannot read the file, whatever it is
// told: so it gets a copy of its own (`copy`, from copyForLibsndfile), which it closes then or
// with the file. The descriptor stays its owner's; closed twice, its number could by then be
// another thread's file.
int copyForLibsndfile(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

SNDFILE* openCopy(int copy, SF_INFO& info) { return sf_open_fd(copy, SFM_READ, &info, SF_TRUE); }

// What libsndfile makes of the first bytes of an input alone: the format it opens them as, or
// the error code it refuses them with. Called in the opening turn.
struct Recognition {
    int code = SF_ERR_NO_ERROR;
    int format = 0;
};

Recognition recognise(const ByteSpool& first) {
    SoundFile::SpoolCursor cursor{&first, 0};
    SF_INFO info{};
    SNDFILE* file =
        sf_open_virtual(const_cast<SF_VIRTUAL_IO*>(&kSpoolIo), SFM_READ, &info, &cursor);
    if (!file) return {sf_error(nullptr), 0};
    sf_close(file);
    return {SF_ERR_NO_ERROR, info.format};
}

// Where an ID3v2 tag at the start ends (an MP3's, which may hold a picture of any size), so
// that the format is recognised in the bytes after it; 0 without one.
int64_t id3TagEnd(const ByteSpool& first) {
    uint8_t head[10];
    if (first.readAt(0, head, sizeof head) != static_cast<int64_t>(sizeof head)) return 0;
    if (head[0] != 'I' || head[1] != 'D' || head[2] != '3') return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (head[i] & 0x80) return 0; // a size of seven bits a byte, or no tag
        size = size << 7 | head[i];
    }
    const bool footer = head[5] & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// Whether libsndfile reads the format from a pipe as it comes: samples one after another
// behind a header that needs no seeking.
bool readAsItComes(int format) {
    const int container = format & SF_FORMAT_TYPEMASK;
    const int encoding = format & SF_FORMAT_SUBMASK;
    const bool plainContainer = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX ||
                                container == SF_FORMAT_AIFF || container == SF_FORMAT_AU;
    const bool plainEncoding = encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8 ||
                               encoding == SF_FORMAT_PCM_16 || encoding == SF_FORMAT_PCM_24 ||
                               encoding == SF_FORMAT_PCM_32 || encoding == SF_FORMAT_FLOAT ||
                               encoding == SF_FORMAT_DOUBLE || encoding == SF_FORMAT_ULAW ||
                               encoding == SF_FORMAT_ALAW;
    return plainContainer && plainEncoding;
}

AudioError openingError(int code) {
    if (code == SF_ERR_UNRECOGNISED_FORMAT)
        return {AudioErrorKind::NotRecognised, "format not recognised"};
    return {code == SF_ERR_SYSTEM ? AudioErrorKind::Unreadable : AudioErrorKind::Malformed,
            asClause(sf_strerror(nullptr))};
}

} // namespace

SoundFile::~SoundFile() {
    if (file_) sf_close(file_);
    if (ownedFd_ >= 0) ::close(ownedFd_);
}

std::unique_ptr<SoundFile> SoundFile::open(const std::string& path, AudioError& error,
                                           std::size_t pipeMemoryLimit, int64_t pipeSpoolLimit) {
    if (path == "-") return openDescriptor(STDIN_FILENO, error, pipeMemoryLimit, pipeSpoolLimit);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(errno);
        return nullptr;
    }
    std::unique_ptr<SoundFile> sound = openDescriptor(fd, error, pipeMemoryLimit, pipeSpoolLimit);
    if (sound) {
        sound->ownedFd_ = fd;
    } else {
        ::close(fd);
    }
    return sound;
}

std::unique_ptr<SoundFile> SoundFile::openDescriptor(int fd, AudioError& error,
                                                     std::size_t pipeMemoryLimit,
                                                     int64_t pipeSpoolLimit) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = systemError(errno);
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        error = systemError(EISDIR);
        return nullptr;
    }
    std::unique_ptr<SoundFile> sound(new SoundFile());
    SF_INFO sfInfo{};
    std::unique_lock<std::mutex> turn(openingTurn(), std::defer_lock);
    if (S_ISREG(status.st_mode)) {
        if (status.st_size == 0) {
            error = {AudioErrorKind::Empty, "empty file"};
            return nullptr;
        }
        sound->fd_ = fd;
        int copy = copyForLibsndfile(fd);
        if (copy < 0) {
            error = systemError(errno);
            return nullptr;
        }
        turn.lock();
        sound->file_ = openCopy(copy, sfInfo);
    } else {
        // A pipe whose first bytes show a format that can be read as it comes is read so.
        if (S_ISFIFO(status.st_mode)) {
            ByteSpool first(kRecognitionBytes);
            std::vector<uint8_t> peeked = peekPipe(fd);
            std::string ignored;
            if (!peeked.empty() && first.append(peeked.data(), peeked.size(), ignored)) {
                turn.lock();
                Recognition seen = recognise(first);
                if (seen.code == SF_ERR_NO_ERROR && readAsItComes(seen.format)) {
                    // What libsndfile read of the pipe is gone: a failure here is the answer.
                    int copy = copyForLibsndfile(fd);
                    if (copy < 0) {
                        error = systemError(errno);
                        return nullptr;
                    }
                    sound->file_ = openCopy(copy, sfInfo);
                    if (!sound->file_) {
                        error = openingError(sf_error(nullptr));
                        return nullptr;
                    }
                    sound->streamed_ = true;
                } else {
                    turn.unlock();
                }
            }
        }
        if (!sound->streamed_) {
            sound->spool_ = std::make_unique<ByteSpool>(pipeMemoryLimit);
            ByteSpool& spool = *sound->spool_;
            bool ended = false;
            if (!readPipe(fd, spool, kRecognitionBytes, pipeSpoolLimit, ended, error))
                return nullptr;
            if (spool.size() == 0) {
                error = {AudioErrorKind::Empty, "empty input"};
                return nullptr;
            }
            const int64_t tagEnd = id3TagEnd(spool);
            if (!ended && tagEnd > 0 &&
                !readPipe(fd, spool, tagEnd + static_cast<int64_t>(kRecognitionBytes),
                          pipeSpoolLimit, ended, error)) {
                return nullptr;
            }
            if (!ended) {
                // Refused before the rest is read: /dev/urandom or /dev/zero would fill the disk.
                turn.lock();
                Recognition seen = recognise(spool);
                turn.unlock();
                if (seen.code == SF_ERR_UNRECOGNISED_FORMAT) {
                    error = {AudioErrorKind::NotRecognised, "format not recognised in its first " +
                                                                std::to_string(kRecognitionBytes) +
                                                                " bytes"};
                    return nullptr;
                }
                if (!readPipe(fd, spool, INT64_MAX, pipeSpoolLimit, ended, error)) return nullptr;
            }
            sound->cursor_.spool = sound->spool_.get();
            turn.lock();
            sound->file_ = sf_open_virtual(const_cast<SF_VIRTUAL_IO*>(&kSpoolIo), SFM_READ, &sfInfo,
                                           &sound->cursor_);
        }
    }
    if (!sound->file_) {
        error = openingError(sf_error(nullptr));
        return nullptr;
    }
    turn.unlock();
    sound->info_ = {formatName(sfInfo.format & SF_FORMAT_TYPEMASK),
                    formatName(sfInfo.format & SF_FORMAT_SUBMASK), sfInfo.samplerate, sfInfo.frames,
                    sfInfo.channels};
    const int encoding = sfInfo.format & SF_FORMAT_SUBMASK;
    sound->fitsSixteenBits_ = encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8 ||
                              encoding == SF_FORMAT_PCM_16;
    // libsndfile gives the largest count for a length it does not know (a FLAC's total of 0,
    // a cut Ogg); what a pipe's header says was written before its writer knew.
    if (sfInfo.frames == SF_COUNT_MAX || sound->streamed_) sound->info_.lengthKnown = false;
    if (sfInfo.frames <= 0 && !sound->streamed_) {
        error = {AudioErrorKind::Empty, "no samples"};
        return nullptr;
    }
    return sound;
}

SoundFile::FrameRead SoundFile::finishRead(int64_t count, std::size_t asked) {
    FrameRead result{count > 0 ? static_cast<std::size_t>(count) : 0};
    // libsndfile tells an error only on the short read itself; the next read clears it.
    int code = result.frames < asked ? sf_error(file_) : SF_ERR_NO_ERROR;
    result.failed = code == SF_ERR_SYSTEM;
    result.damaged = code != SF_ERR_NO_ERROR && code != SF_ERR_SYSTEM;
    return result;
}

SoundFile::FrameRead SoundFile::read(float* into, std::size_t frames) {
    return finishRead(sf_readf_float(file_, into, static_cast<sf_count_t>(frames)), frames);
}

SoundFile::FrameRead SoundFile::read(int16_t* into, std::size_t frames) {
    return finishRead(sf_readf_short(file_, into, static_cast<sf_count_t>(frames)), frames);
}

bool SoundFile::rewind() {
    if (sf_seek(file_, 0, SEEK_SET) == 0) return true;
    // A decoder that stopped on damage may not seek any more (libFLAC): open the file anew.
    sf_close(file_);
    SF_INFO sfInfo{};
    std::lock_guard<std::mutex> turn(openingTurn());
    if (spool_) {
        cursor_.position = 0;
        file_ = sf_open_virtual(const_cast<SF_VIRTUAL_IO*>(&kSpoolIo), SFM_READ, &sfInfo, &cursor_);
    } else {
        int copy = ::lseek(fd_, 0, SEEK_SET) == 0 ? copyForLibsndfile(fd_) : -1;
        file_ = copy >= 0 ? openCopy(copy, sfInfo) : nullptr;
    }
    return file_ != nullptr;
}

bool SoundFile::seek(int64_t frame) {
    return !spool_ && !streamed_ && sf_seek(file_, frame, SEEK_SET) == frame;
}

std::optional<SoundFile::BytesRead> SoundFile::bytesRead() const {
    if (spool_) return BytesRead{cursor_.position, spool_->size()};
    struct stat status {};
    if (streamed_ || fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // libsndfile's copy of the descriptor shares its position.
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) return std::nullopt;
    return BytesRead{position, status.st_size};
}

std::string SoundFile::lastError() const {
    return file_ ? asClause(sf_strerror(file_)) : "the file cannot be opened again";
}

} // namespace audio
