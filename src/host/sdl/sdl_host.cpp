// Placeholder until the SDL2 host lands.
namespace vorx {}
