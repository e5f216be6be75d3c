#include <cstdio>

int main() {
    std::fputs("quillon-server: not built yet\n", stderr);
    return 2;
}
