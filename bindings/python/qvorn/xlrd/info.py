"""xlrd.info: the version of xlrd this module answers as."""

__VERSION__ = __version__ = "2.0.1"
