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
    // a password in a variable: what is assigned to it
    {"declare @p varchar(30) select @p = 'hidden' exec sp_addlogin 'eve', @p",
     "declare @p varchar(30) select @p = '****' exec sp_addlogin 'eve', @p"},
    {"set @P = 'a' + 'b'\nexec sp_password @new = @p, @old = null",
     "set @P = '****' + '****'\nexec sp_password @new = @p, @old = '****'"},
    {"select @p = 'kept' exec sp_addlogin @p, 'x'",
     "select @p = 'kept' exec sp_addlogin @p, '****'"},
    // dynamic SQL built by concatenation: every piece goes
    {"exec ('sp_addlogin ''eve'', ''' + 'sec' + 'ret' + '''')",
     "exec ('****' + '****' + '****' + '****')"},
    {"select @s = 'sp_password null, ' + @x + ', ''eve''' exec (@s)",
     "select @s = '****' + @x + '****' exec (@s)"},
    {"select @p = 'hidden' exec ('sp_addlogin eve, ' + @p)",
     "select @p = '****' exec ('****' + @p)"},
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
