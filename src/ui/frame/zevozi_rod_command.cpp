#include "ui/frame/zevozi_rod_command.h"

#include "app/message_boxes.h"

// Until the bulk-copy wizard is part of the program the command only says so.
void RunZevoziRod(QWidget* frame, const LoginInfo* login) {
    (void)frame;
    (void)login;
    ShowInfo(QStringLiteral("The Zevozi ROD bulk-copy wizard is not part of this build yet."));
}
