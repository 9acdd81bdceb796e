#pragma once
// The program, above everything.
