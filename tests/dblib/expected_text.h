#pragma once

#include <cctype>
#include <cstddef>
#include <string>

// Pieces of expected result text, and test names for tables of cases.

inline std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// The dash line under a column of this width: the dashes and the separating blank.
inline std::string Dashes(int width) {
    return std::string(static_cast<std::size_t>(width - 1), '-') + " ";
}

// Names a parameterised case after its `what`: letters and digits kept, the rest '_'.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (char ch : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    }
};
