// Exits non-zero when an answer of the fixture's functions is wrong.
int Twice(int value);
int Clamp(int value, int low, int high);
int Tally(int flags);

int main() {
    const bool right = Twice(2) == 4 && Clamp(-5, 0, 10) == 0 && Clamp(5, 0, 10) == 5 &&
                       Clamp(15, 0, 10) == 10 && Tally(0) == 0 && Tally(1) == 1;
    return right ? 0 : 1;
}
