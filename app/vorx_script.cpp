// Placeholder until the script runner lands.
int main() { return 0; }
