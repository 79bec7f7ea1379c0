#include <iostream>

int main(int argc, char** argv) {
    std::cerr << "usage: qzrare-cli calc | format VALUE CODE\n";
    return 2;
}
