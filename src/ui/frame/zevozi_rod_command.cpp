/*
 * Passes frame and login straight on to the bulk-copy wizard.
 */
#include "ui/frame/zevozi_rod_command.h"

#include "ui/bcp/bcp_wizard.h"

void RunZevoziRod(QWidget* frame, const LoginInfo* login) {
    ShowBcpWizard(frame, login);
}
