/*
 * Gets a password without using standard input, which may hold the script, by opening the terminal
 * device itself when the environment has none.
 */
#include "cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

bool ReadPassword(std::string& password) {
    // Set but empty counts as an empty password.
    if (const char* env = std::getenv("QUILLON_PASSWORD")) {
        password = env;
        return true;
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) return false;
    static constexpr char kPrompt[] = "Password: ";
    (void)!write(tty, kPrompt, sizeof kPrompt - 1);
    termios saved{};
    bool restore = tcgetattr(tty, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    password.clear();
    char c;
    // Enter alone gives an empty password and true; end of input before a byte gives false.
    bool got = false;
    while (read(tty, &c, 1) == 1) {
        got = true;
        if (c == '\n' || c == '\r') break;
        password.push_back(c);
    }
    if (restore) tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!write(tty, "\n", 1);
    close(tty);
    return got;
}
