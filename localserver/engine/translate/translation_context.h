#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "object_info.h"
#include "result_sink.h"
#include "sql_value.h"
#include "variable.h"

namespace qsrv {

class Translator;

// What translating a query needs of the session it runs in, and nothing more.
class TranslationContext {
public:
    virtual ~TranslationContext() = default;

    virtual Message makeError(int32_t number, uint8_t severity, std::string text,
                              uint8_t state = 1) const = 0;
    // Attention from the client: translation stops where it is.
    virtual bool cancelled() const = 0;
    virtual bool ansiNulls() const = 0;
    virtual bool ansiWarnings() const = 0;

    virtual std::optional<int32_t> databaseId(std::string_view name) const = 0;
    virtual bool resolveObject(const tsql::ObjectName& name, ObjectInfo& out, Message& error,
                               bool loadCols = true) = 0;
    // A view's SELECT as SQLite SQL with its columns, its tables counted with `within`'s.
    virtual bool expandView(const ObjectInfo& view, std::vector<Value>& params,
                            std::vector<ColumnType>& paramTypes, std::string& sql,
                            std::vector<Column>& columns, Message& error, Translator* within) = 0;

    // nullptr for an undeclared variable.
    virtual const Variable* findVariable(std::string_view name) = 0;
    // std::nullopt for a name the server does not know.
    virtual std::optional<Value> globalVariable(std::string_view name, ColumnType& type) const = 0;
    // A function of no arguments whose value the session holds (ERROR_NUMBER(), ...);
    // std::nullopt for other names.
    virtual std::optional<Value> sessionFunction(std::string_view name, ColumnType& type) const {
        (void)name;
        (void)type;
        return std::nullopt;
    }

    // Inside a trigger: the temp table with the firing statement's inserted (or deleted)
    // rows; empty elsewhere.
    virtual const std::string& transitionTable(bool inserted) = 0;
    // ... and the columns of those rows.
    virtual const std::vector<TableColumn>& transitionColumns() = 0;
};

}  // namespace qsrv
