// A window header, for the upward include beside it.
