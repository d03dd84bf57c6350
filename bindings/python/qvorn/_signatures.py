"""Python functions in front of the extension's public functions and methods, made from
the signature line of each one's docstring: inspect.signature, help() and tracebacks
then see ordinary functions named as the public API names them (the extension's own
functions have no signature Python can read)."""


def _parameters(line):
    """[(name, default text or None)] of a signature line "name(a: int, b: bool = True) -> X";
    None where it is not one this can copy (overloads, *args, defaults that are no
    literal)."""
    # (Plain string work: importing re would cost as much as the rest of the import.)
    opening, closing = line.find("("), line.rfind(")")
    if opening <= 0 or closing < opening or not line[:opening].isidentifier():
        return None
    found = []
    for part in filter(None, (p.strip() for p in _split(line[opening + 1:closing]))):
        head, _, default = part.partition("=")
        name = head.partition(":")[0].strip()
        default = default.strip() or None
        if not name.isidentifier() or (default is not None and ("<" in default or "::" in default)):
            return None
        found.append((name, default))
    return found


def _split(text):
    # The parameters at the top level (types such as Optional[Dict[str, int]] hold commas).
    depth, start = 0, 0
    for at, ch in enumerate(text):
        depth += ch in "[(" and 1 or (ch in "])" and -1 or 0)
        if ch == "," and depth == 0:
            yield text[start:at]
            start = at + 1
    yield text[start:]


def publish(namespace, owner, names, module="qvorn"):
    """Replaces each of `names` on `owner` (a module's namespace dict or a class) by a
    Python function with the native one's parameters and docstring."""
    sources, natives = [], {}
    for name in names:
        native = namespace[name] if isinstance(owner, dict) else getattr(owner, name)
        doc = native.__doc__ or ""
        parameters = _parameters(doc.split("\n", 1)[0])
        if parameters is None:
            continue
        signature = ", ".join(n if d is None else "%s=%s" % (n, d) for n, d in parameters)
        arguments = ", ".join(n for n, _ in parameters)
        natives["_native_" + name] = native
        sources.append("def %s(%s):\n    return _native_%s(%s)\n" % (name, signature, name, arguments))
    made = dict(natives)
    exec(compile("\n".join(sources), "<qvorn>", "exec"), made)
    prefix = "" if isinstance(owner, dict) else owner.__name__ + "."
    for name in names:
        if name not in made:
            continue
        function = made[name]
        native = made["_native_" + name]
        function.__doc__ = native.__doc__.split("\n", 1)[1].strip() if "\n" in native.__doc__ else None
        function.__module__ = module
        function.__qualname__ = prefix + name
        if isinstance(owner, dict):
            owner[name] = function
        else:
            setattr(owner, name, function)
