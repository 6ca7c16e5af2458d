// Keeps the test-support library non-empty before fixture writers exist.
