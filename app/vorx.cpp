// Placeholder until the SDL2 window lands.
int main() { return 0; }
