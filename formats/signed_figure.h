#pragma once

#include <string>

// A signed figure as tulma shows it: '-' for a negative value, '+' otherwise, then the
// magnitude, which is taken wide enough for the most negative value of any field.
struct SignedFigure {
    char sign;
    long magnitude;
};

constexpr SignedFigure signedFigure(long value) {
    return {value < 0 ? '-' : '+', value < 0 ? -value : value};
}

// A factor of tulma's command line as it is written there: "/C-480", "/E+0".
inline std::string factorText(char letter, long value) {
    SignedFigure figure = signedFigure(value);
    return std::string("/") + letter + figure.sign + std::to_string(figure.magnitude);
}
