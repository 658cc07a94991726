"""Reads a package with an OPC reader that is not ours, and prints the size of each part that it reaches."""

import sys

from docx.opc.pkgreader import PackageReader

for name, content_type, relationship_type, content in PackageReader.from_file(sys.argv[1]).iter_sparts():
    print(name, len(content), content_type)
