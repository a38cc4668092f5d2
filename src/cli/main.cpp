#include <cstdio>

int main() {
    std::puts("vazeradav-cli");
    return 0;
}
