// Positions in a text that a pass before the translator has changed, told as they stand in
// the user's input, so that warnings and errors point where the user can look.
#pragma once

#include <cstdint>

#include "cli/translator.h"

namespace sorina::cli {

class PositionMap {
public:
    virtual ~PositionMap() = default;
    // A byte offset of the changed text as an offset of the input.
    virtual std::uint64_t InputOffset(std::uint64_t offset) const = 0;
    // A line and column of the changed text as the input's.
    virtual TextPosition InputPosition(const TextPosition& at) const = 0;
};

}  // namespace sorina::cli
