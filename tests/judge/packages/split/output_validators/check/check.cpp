// Accepts any two numbers of 0 or more whose sum is the input's number.
#include <fstream>
#include <iostream>
#include <string>
int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    long n = 0, a = -1, b = -1;
    std::ifstream(argv[1]) >> n;
    std::ofstream message(std::string(argv[3]) + "judgemessage.txt");
    if (!(std::cin >> a >> b) || a < 0 || b < 0 || a + b != n) {
        message << "expected two numbers of 0 or more with the sum " << n << ", found " << a << " " << b << "\n";
        return 43;
    }
    std::string more;
    if (std::cin >> more) {
        message << "more output: " << more << "\n";
        return 43;
    }
    return 42;
}
