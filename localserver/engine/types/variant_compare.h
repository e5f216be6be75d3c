#pragma once

#include "result_sink.h"
#include "sql_value.h"

// Comparisons the common-type rule does not cover: sql_variant values order by their base
// types' families first, uniqueidentifier by its last group first, xml not at all.
namespace qsrv::types {

// Whether compareValues must hand the pair here.
bool comparesSpecially(SqlType a, SqlType b);
bool compareSpecial(const Value& a, const ColumnType& ta, const Value& b, const ColumnType& tb,
                    int& result, Message& error);
// 305 for xml.
Message xmlComparisonError();

}  // namespace qsrv::types
