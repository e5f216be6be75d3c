#pragma once

#include "dblib/connection.h"

class QWidget;

// Tools > Zevozi ROD: the bulk-copy wizard, owned by `frame` for one use, with the active
// query window's login when there is a query window (login nullptr otherwise).
void RunZevoziRod(QWidget* frame, const LoginInfo* login);
