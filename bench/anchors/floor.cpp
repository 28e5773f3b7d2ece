// The floor of the anchors: a program that puts the terminal in raw mode, writes one byte and
// waits for a key. What is left of a start beside it is exec, linking and the pty's round trip.
// Linked with libc alone.
#include <termios.h>
#include <unistd.h>

int main() {
    termios raw{};
    tcgetattr(0, &raw);
    const termios saved = raw;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    char key = 0;
    if (write(1, "*", 1) == 1) {
        while (read(0, &key, 1) == 1 && key != 'q') {
        }
    }
    tcsetattr(0, TCSANOW, &saved);
}
