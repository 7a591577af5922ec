#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture_files/picture_error.h"
#include "result/result.h"

namespace picture_files {

// The zlib stream of a PNG's picture data, made in pieces side by side: each row is taken
// against the one above (PNG's filter Up) and zlib looks for runs alone, as for every picture we
// write; a piece of rows is deflated on its own and ends on a byte boundary (a sync flush), so
// that the pieces, one after the other, are one deflate stream, whose check sum is made of
// theirs. zlib cannot share one stream between threads; this is how it can be spread over them.
class RowDeflate {
public:
    // Rows of `rowBytes`, row y at rows + y * stride, `height` of them; at most `threads`
    // pieces are made at once.
    RowDeflate(const uint8_t* rows, std::size_t stride, std::size_t rowBytes, long height,
               unsigned threads);

    // The next pieces of the stream, as many as are made at once, each given to `take` in
    // order as soon as it is made: false when all had been given before, or when `take` said
    // false (then no more is given). The error says why zlib failed; memory that ran out, in
    // any of the threads, is thrown as std::bad_alloc.
    tulma::Result<bool, PictureError> next(const std::function<bool(std::vector<uint8_t>)>& take);

private:
    struct Piece {
        long firstRow = 0, rows = 0;
        std::vector<uint8_t> bytes;
        unsigned long checksum = 0; // adler-32 of the rows as filtered
        std::string error;
        bool outOfMemory = false;
    };
    void deflatePiece(Piece& piece) const;

    const uint8_t* rows_;
    std::size_t stride_, rowBytes_;
    long height_, rowsPerPiece_, nextRow_ = 0;
    unsigned threads_;
    unsigned long checksum_; // of all the rows given so far
};

} // namespace picture_files
