#include "app/entry/run_application.h"

int main() { return tessary::run_application(); }
