// The process entry point. The game grows behind it; for now it only starts.
int main() { return 0; }
