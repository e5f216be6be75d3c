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

// What the procedures received when the batch ran, wherever the batch spells it.
TEST(RedactPasswords, MasksWhatTheProceduresReceived) {
    const std::vector<std::string> received{"Top-Secret", "it's"};
    const RedactCase cases[] = {
        {"select @p = upper('top-secret') exec wrap @p", "select @p = upper('****') exec wrap @p"},
        {"exec wrap 'x', 'Top-Secret' -- Top-Secret", "exec wrap 'x', '****' -- ****"},
        {"select @p = 'Top-' + 'Sec' + 'ret' exec wrap @p",
         "select @p = '****' + '****' + '****' exec wrap @p"},
        {"exec ('exec wrap ''it''''s''')", "exec ('exec wrap ''****''')"},
        {"exec wrap 'it''s', 'its'", "exec wrap '****', 'its'"},
        // a piece of one character, and text around the password, stay
        {"select @p = 'Top-Secre' + 't' exec wrap @p", "select @p = '****' + 't' exec wrap @p"},
        {"exec wrap 'xTop-Secretx'", "exec wrap 'x****x'"},
    };
    for (const RedactCase& c : cases)
        EXPECT_EQ(redactPasswords(c.sql, received), c.expected) << c.sql;
    EXPECT_EQ(redactPasswords("exec wrap 'Top-Secret'"), "exec wrap 'Top-Secret'");
}

// Only batches that can hand a password on wait for their run before they are logged.
TEST(RedactPasswords, BatchesThatWaitForTheirRun) {
    for (const char* sql :
         {"exec p 'x'", "make_login 'a', 'b'", "\"sp_addlogin\" 'a', 'b'", "insert t values ('x')",
          "if 1 = 1 execute ('select 1')", "update t set a = 1", "select 'sp_password'"})
        EXPECT_TRUE(passwordsShowOnlyWhenRun(sql)) << sql;
    for (const char* sql : {"select 1", "waitfor delay '00:00:05'", "set nocount on",
                            "declare @p varchar(9) select @p = 'x'", ""})
        EXPECT_FALSE(passwordsShowOnlyWhenRun(sql)) << sql;
}

}  // namespace
}  // namespace qsrv
