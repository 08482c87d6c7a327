# Writes the SHA-256 of EXECUTABLE to OUTPUT in sha256sum's format:
# 64 lowercase hex digits, two blanks, the file name, a line feed.
file(SHA256 "${EXECUTABLE}" digest)
get_filename_component(name "${EXECUTABLE}" NAME)
file(WRITE "${OUTPUT}" "${digest}  ${name}\n")
