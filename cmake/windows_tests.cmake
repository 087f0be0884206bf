# Windows tests.
