// The code the mutation tester's own test mutates.
int Twice(int value) {
    return value * 2;
}

// Only the lines below are new; "a < b" and 1 here are text, not code.
int Clamp(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

int Tally(int flags) {
    int count = 0;
    switch (flags) {
        case 0:
            break;
        case 1:
            count = 1;
            break;
    }
    return count;
}

#ifdef _WIN32
// Never built here: left alone.
int Windows() {
    return 1;
}
#endif
