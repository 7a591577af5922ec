#pragma once

// A signed figure as tulma shows it: '-' for a negative value, '+' otherwise, then the
// magnitude, which is taken wide enough for the most negative value of any field.
struct SignedFigure {
    char sign;
    long magnitude;
};

constexpr SignedFigure signedFigure(long value) {
    return {value < 0 ? '-' : '+', value < 0 ? -value : value};
}
