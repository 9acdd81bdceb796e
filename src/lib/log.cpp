// Implemented with the foundation work.
