#pragma once

#include <cstdint>
#include <string>

namespace qsrv {

// What the client said at login, kept for sysprocesses and for choosing the token set.
struct SessionInfo {
    int32_t spid = 0;
    std::string login;
    std::string hostName;
    std::string appName;
    std::string clientInterface;  // "DB-Library", "TDS-Library", "Python TDS Library", ...
    std::string language;
    uint32_t tdsVersion = 0x74000004;
    // The login's ODBC flag: the ANSI defaults (ANSI_NULLS, ANSI_WARNINGS, ANSI_NULL_DFLT_ON,
    // ANSI_PADDING, QUOTED_IDENTIFIER) start on.
    bool odbc = false;
    // ALTMETADATA/ALTROW, as SQL Server sends them, to the libraries that read them
    // (FreeTDS's DB-Library, CT-Library, ODBC and libtds, and the ODBC drivers of SQL
    // Server's own days of COMPUTE); pytds and tedious stop at them, so they and other
    // clients get COMPUTE as extra result sets.
    bool supportsComputeTokens() const {
        return clientInterface == "DB-Library" || clientInterface == "TDS-Library" ||
               clientInterface == "CT-Library" || clientInterface == "ODBC";
    }
    // TABNAME/COLINFO of FOR BROWSE: FreeTDS reads them, pytds stops at them.
    bool supportsBrowseTokens() const {
        return clientInterface == "DB-Library" || clientInterface == "TDS-Library" ||
               clientInterface == "CT-Library";
    }
};

}  // namespace qsrv
