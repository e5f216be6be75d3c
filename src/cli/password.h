#pragma once

#include <string>

// The password from QUILLON_PASSWORD, else asked for on the terminal without echo.
// Returns false when neither is available.
bool ReadPassword(std::string& password);
