#include <cstdio>

int main() {
    std::fprintf(stderr, "kestsim: not implemented yet\n");
    return 1;
}
