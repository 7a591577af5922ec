#include "picture_files/row_deflate.h"

#include "threads/work_beside.h"

#include <algorithm>
#include <future>
#include <new>
#include <zlib.h>

namespace picture_files {

namespace {

// A piece is about this many bytes of rows, and at most this many pieces are made at once:
// enough that a piece's own start costs nothing worth counting; more threads gain nothing
// measurable on a long picture, and what waits to be written stays within a few MiB. A picture
// of at most kWholeAtOnce pieces (4 MiB: a pass of up to 16 minutes, 3.7 MB in 15 pieces) is
// made in one round where as many threads are given: a second round of a short picture is
// time that nothing else overlaps, and its pieces' memory is small beside a long pass's.
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr unsigned kMostThreads = 8;
constexpr unsigned kWholeAtOnce = 16;

unsigned threadsFor(unsigned threads, long height, long rowsPerPiece) {
    const long pieces = (height + rowsPerPiece - 1) / rowsPerPiece;
    return std::clamp(threads, 1u, pieces <= kWholeAtOnce ? kWholeAtOnce : kMostThreads);
}
constexpr int kFilterUp = 2; // PNG's filter type: each byte less the one above it

// The first two bytes of a zlib stream: deflate with a 32 KiB window, default level; with them
// (CMF * 256 + FLG) is a multiple of 31, as the format asks.
constexpr uint8_t kStreamHead[] = {0x78, 0x9c};

} // namespace

RowDeflate::RowDeflate(const uint8_t* rows, std::size_t stride, std::size_t rowBytes, long height,
                       unsigned threads)
    : rows_(rows), stride_(stride), rowBytes_(rowBytes), height_(height),
      rowsPerPiece_(std::max<long>(
          1, static_cast<long>(kPieceBytes / std::max<std::size_t>(1, rowBytes + 1)))),
      threads_(threadsFor(threads, height, rowsPerPiece_)), checksum_(adler32(0, nullptr, 0)) {}

void RowDeflate::deflatePiece(Piece& piece) const {
    z_stream z{};
    if (int started = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE);
        started != Z_OK) {
        piece.outOfMemory = started == Z_MEM_ERROR;
        piece.error = "zlib could not start";
        return;
    }
    piece.checksum = adler32(0, nullptr, 0);
    bool last = piece.firstRow + piece.rows == height_;
    try {
        std::vector<uint8_t> filtered(rowBytes_ + 1);
        filtered[0] = kFilterUp;
        piece.bytes.resize(deflateBound(&z, static_cast<uLong>(piece.rows) * (rowBytes_ + 1)) + 16);
        z.next_out = piece.bytes.data();
        z.avail_out = static_cast<uInt>(piece.bytes.size());
        for (long y = piece.firstRow; y < piece.firstRow + piece.rows; ++y) {
            const uint8_t* row = rows_ + static_cast<std::size_t>(y) * stride_;
            const uint8_t* above = y > 0 ? row - stride_ : nullptr;
            for (std::size_t x = 0; x < rowBytes_; ++x) {
                filtered[x + 1] = static_cast<uint8_t>(row[x] - (above != nullptr ? above[x] : 0));
            }
            piece.checksum =
                adler32(piece.checksum, filtered.data(), static_cast<uInt>(filtered.size()));
            z.next_in = filtered.data();
            z.avail_in = static_cast<uInt>(filtered.size());
            bool lastRow = y + 1 == piece.firstRow + piece.rows;
            int flush = !lastRow ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            int result = deflate(&z, flush);
            // The bound holds all of the piece, so each call takes all it is given.
            if (result == Z_STREAM_ERROR || z.avail_in != 0 ||
                (flush == Z_FINISH && result != Z_STREAM_END)) {
                piece.error = "zlib could not compress the picture";
                break;
            }
        }
        piece.bytes.resize(piece.bytes.size() - z.avail_out);
    } catch (const std::bad_alloc&) {
        piece.outOfMemory = true;
        piece.error = "not enough memory to compress the picture";
    }
    deflateEnd(&z);
}

tulma::Result<bool, PictureError>
RowDeflate::next(const std::function<bool(std::vector<uint8_t>)>& take) {
    std::vector<Piece> work;
    for (unsigned i = 0; i < threads_ && nextRow_ < height_; ++i) {
        Piece& piece = work.emplace_back();
        piece.firstRow = nextRow_;
        piece.rows = std::min(rowsPerPiece_, height_ - nextRow_);
        nextRow_ += piece.rows;
    }
    if (work.empty()) return false;
    // The first piece is made here, the others each in a thread of its own; where the system
    // gives no more threads, here too, in turn. Each piece goes to `take` as soon as it and
    // those before it are made, while the later ones are still being made. The helpers are
    // waited for whatever happens (the futures' ends wait).
    std::vector<std::future<void>> helpers(work.size());
    for (std::size_t i = 1; i < work.size(); ++i)
        helpers[i] = threads::startBeside([this, &piece = work[i]] { deflatePiece(piece); });
    for (std::size_t i = 0; i < work.size(); ++i) {
        Piece& piece = work[i];
        if (helpers[i].valid()) {
            helpers[i].get();
        } else {
            deflatePiece(piece);
        }
        // Memory that ran out in a helper is told as it is anywhere else: the caller may try
        // again with less going on.
        if (piece.outOfMemory) throw std::bad_alloc();
        if (!piece.error.empty()) {
            return tulma::fail(PictureError{PictureErrorKind::CannotWrite, piece.error});
        }
        if (piece.firstRow == 0)
            piece.bytes.insert(piece.bytes.begin(), std::begin(kStreamHead), std::end(kStreamHead));
        checksum_ =
            adler32_combine(checksum_, piece.checksum,
                            static_cast<z_off_t>(piece.rows) * static_cast<z_off_t>(rowBytes_ + 1));
        if (piece.firstRow + piece.rows == height_) {
            for (int shift = 24; shift >= 0; shift -= 8)
                piece.bytes.push_back(static_cast<uint8_t>(checksum_ >> shift));
        }
        if (!take(std::move(piece.bytes))) {
            nextRow_ = height_; // nothing more is given
            return false;
        }
    }
    return true;
}

} // namespace picture_files
