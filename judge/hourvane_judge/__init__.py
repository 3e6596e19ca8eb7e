"""hourvane-judge: judges a whole contest with Hourvane and scorer and writes the standings."""
