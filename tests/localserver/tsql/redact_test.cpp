#include <gtest/gtest.h>

#include "redact.h"

namespace qsrv {
namespace {

struct RedactCase {
    const char* sql;
    const char* expected;
};

const RedactCase kCases[] = {
    // positional: sp_addlogin's second argument, sp_password's first two
    {"sp_addlogin 'bob', 'secret', 'sales'", "sp_addlogin 'bob', '****', 'sales'"},
    {"exec sp_password 'old1', 'new2', 'bob'", "exec sp_password '****', '****', 'bob'"},
    {"EXECUTE @rc = master..SP_ADDLOGIN bob,secret",
     "EXECUTE @rc = master..SP_ADDLOGIN bob,'****'"},
    {"exec master.dbo.sp_password null, 'n'", "exec master.dbo.sp_password '****', '****'"},
    // named, in any order and case
    {"exec sp_addlogin @loginame = 'bob', @PASSWD = 'it''s'",
     "exec sp_addlogin @loginame = 'bob', @PASSWD = '****'"},
    {"exec sp_password @new = 'n', @loginame = 'bob', @old = 'o'",
     "exec sp_password @new = '****', @loginame = 'bob', @old = '****'"},
    {"exec sp_addlogin @passwd = 'x', @loginame = 'bob'",
     "exec sp_addlogin @passwd = '****', @loginame = 'bob'"},
    // odd spacing, line breaks and comments stay exactly as sent
    {"exec  sp_addlogin\n  'bob' , /* pw: */ 'p w'  -- done\nselect 1",
     "exec  sp_addlogin\n  'bob' , /* pw: */ '****'  -- done\nselect 1"},
    {"select 'sp_addlogin ''a'', ''b''' -- sp_password 'x', 'y'",
     "select 'sp_addlogin ''a'', ''****''' -- sp_password 'x', 'y'"},
    {"exec ('sp_password ''o'', ''n''')", "exec ('sp_password ''****'', ''****''')"},
    {"sp_addlogin 'bob', 12345", "sp_addlogin 'bob', '****'"},
    {"sp_addlogin 'bob', -1", "sp_addlogin 'bob', '****'"},
    {"sp_addlogin 'bob'\nsp_addlogin 'amy', 'x'", "sp_addlogin 'bob'\nsp_addlogin 'amy', '****'"},
    // an unclosed string still hides what follows
    {"sp_addlogin 'bob', 'secr", "sp_addlogin 'bob', '****'"},
    // everything else as received
    {"select * from t where name = 'sp_addlogin'", "select * from t where name = 'sp_addlogin'"},
    {"exec sp_helplogins 'bob', 'x'", "exec sp_helplogins 'bob', 'x'"},
    {"", ""},
};

TEST(RedactPasswords, MasksPasswordArgumentsOnly) {
    for (const RedactCase& c : kCases) EXPECT_EQ(redactPasswords(c.sql), c.expected) << c.sql;
}

}  // namespace
}  // namespace qsrv
