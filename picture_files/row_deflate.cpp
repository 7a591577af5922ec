#include "picture_files/row_deflate.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace picture_files {

namespace {

// A piece is about this many bytes of rows, and a round, the pieces made at once before any is
// given, at most this many: small pieces keep every thread busy to the end of a round (a
// 15-minute pass's picture, 3.7 MB, is one round of 30 pieces, which 15 threads finish in the
// time of two pieces), while a piece's own start (the sync flush that ends it, the matches it
// cannot reach back for) still costs nothing worth counting: a pass's file is within 0.1 % of
// its size with pieces twice as large. What waits to be written stays within a few MiB. The pieces
// are cut by these sizes alone, so any number of threads writes the same bytes.
constexpr std::size_t kPieceBytes = 128 * 1024;
constexpr std::size_t kPiecesPerRound = 32;
constexpr unsigned kMostThreads = 16;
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
      threads_(std::clamp(threads, 1u, kMostThreads)), checksum_(adler32(0, nullptr, 0)) {}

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

tulma::Result<std::vector<std::vector<uint8_t>>, PictureError> RowDeflate::next() {
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<Piece> work;
    while (work.size() < kPiecesPerRound && nextRow_ < height_) {
        Piece& piece = work.emplace_back();
        piece.firstRow = nextRow_;
        piece.rows = std::min(rowsPerPiece_, height_ - nextRow_);
        nextRow_ += piece.rows;
    }
    // Each thread takes the next piece not yet taken until none is left: this one, and helpers
    // as many as the system gives, up to one a piece.
    std::atomic<std::size_t> taken{0};
    auto takePieces = [this, &work, &taken] {
        for (std::size_t i = taken++; i < work.size(); i = taken++) deflatePiece(work[i]);
    };
    std::vector<std::thread> helpers;
    std::size_t helping = std::min<std::size_t>(threads_, work.size());
    helpers.reserve(helping);
    for (std::size_t i = 1; i < helping; ++i) {
        try {
            helpers.emplace_back(takePieces);
        } catch (const std::system_error&) {
            break;
        }
    }
    takePieces();
    for (std::thread& helper : helpers) helper.join();

    for (Piece& piece : work) {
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
        pieces.push_back(std::move(piece.bytes));
    }
    return pieces;
}

} // namespace picture_files
