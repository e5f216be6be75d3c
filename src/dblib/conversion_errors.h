#pragma once

#include <string>

// The library's reasons for values that could not be converted, once per result set: the
// first failure gives the text to show, later ones of the same result set are taken off the
// record unshown, so that no stale library error is left for whoever looks next.
class ConversionErrors {
public:
    void StartResultSet() { shown_ = false; }
    // After a row with failed values: the text to show ("" when there is none to show).
    std::string TakeReason();

private:
    bool shown_ = false;
};
