"""Writes the per-class code of a schema: generate.py SCHEMA OUTPUT...

Each output is chosen by its file name. Behaviour belongs in the modelling framework, so nothing emitted
here is longer than a call.
"""

import sys
from pathlib import Path

from schema import SchemaError, parse

QX = "qx::zero::"
TEXT = "fl::ustring"


def capital(name):
    return name[0].upper() + name[1:]


def cpp_type(type):
    return {"Boolean": "bool", "String": TEXT, None: "void"}.get(type, type)


def parameter(type):
    return "bool" if type == "Boolean" else f"const {cpp_type(type)}&"


def flag(condition):
    return "true" if condition else "false"


def block(head, members, end="};"):
    """Members are indented; those that end in a colon are access labels."""
    return [head + " {", *(line if line.endswith(":") else "    " + line for line in members), end, ""]


def source(schema, includes, body, namespace=None, header=True):
    namespace = namespace or schema.package
    return [
        "// Generated from the schema. Change that, not this.",
        *(["#pragma once"] if header else []),
        "",
        *(f'#include "{include}"' for include in includes),
        "",
        f"namespace {namespace} {{",
        "",
        *body,
        f"}} // namespace {namespace}",
    ]


def superclasses_first(schema):
    return sorted(schema.classes.values(), key=lambda owner: len(schema.lineage(owner.name)))


def base_of(owner):
    return owner.superclass or QX + "ModelElement"


def default_of(prop):
    if prop.default is None:
        return cpp_type(prop.type) + "()"
    return {"Boolean": prop.default, "String": f'u"{prop.default}"'}.get(prop.type, f"{prop.type}::{prop.default}")


def terms(properties, attachment):
    """Yields (property, name, type) for each property that can be queried."""
    for prop in properties:
        if prop.kind != "set":
            name = "release_" if prop.name == "release" else prop.name[0].lower() + prop.name[1:]
            template = "ConstrainableWithAttachment" if prop.kind == "value" else "ConstrainableRelationWithAttachment"
            yield prop, name, f"{QX}query::{template}<{cpp_type(prop.type)}, {QX}query::{attachment}>"


def signature(operation):
    arguments = ", ".join(f"{parameter(argument.type)} {argument.name}" for argument in operation.arguments)
    const = " const" if "const" in operation.modifiers else ""
    return f"{cpp_type(operation.result)} {operation.name}({arguments}){const};"


def create_into(prop, scope="", default=""):
    return (f"{prop.type} {scope}createInto{capital(prop.name)}({prop.type}::BuilderWrapper& builder, "
            f"const {QX}Uuid& identifier{default})")


def handle(schema, owner):
    return block(f"class {owner.name} : public {QX}Handle<{owner.name}, {base_of(owner)}>", [
        "public:",
        "class Impl;",
        "class Builder;",
        "class BuilderWrapper;",
        "class Constrainables;",
        "using Handle::Handle;",
        f"static {owner.name} create(const {QX}Model& model, const {QX}Uuid& identifier = {{}});",
        f"static const {QX}meta::Class& metaClass();",
        f"static const {QX}Uuid& Uuid();",
        *(f"static const {type}& {name}();"
          for _, name, type in terms(schema.all_properties(owner.name), "MetaclassAttachment")),
        *("static " + signature(op) for op in owner.operations if "static" in op.modifiers),
    ])


def slot_and_accessors(schema, prop):
    name, slot, type = capital(prop.name), prop.name + "_", cpp_type(prop.type)
    setter = f"void set{name}({parameter(prop.type)} value) {{ {slot}.set(value); }}"
    has = f"bool has{name}() const {{ return {slot}.hasValue(); }}"
    creator = [create_into(prop, default=" = {}") + ";"] if prop.kind in ("owned", "map") else []

    if prop.kind == "value":
        getter = f"{parameter(prop.type)} get{name}() const {{ return {slot}.get(); }}"
        return f"{QX}Attribute<{type}> {slot}{{*this, {default_of(prop)}}};", [getter, setter]
    if prop.kind in ("reference", "owned"):
        getter = f"{type} get{name}() const {{ return {slot}.get(); }}"
        basic = f"void basicSet{name}(const {type}& value) {{ {slot}.basicSet(value); }}"
        return f"{QX}ElementSlot<{type}> {slot}{{*this}};", [getter, setter, has, basic, *creator]

    arguments = type if prop.kind == "set" else f"{cpp_type(schema.key_of(prop).type)}, {type}"
    collection = f"{QX}{'PrimitiveSet' if prop.kind == 'set' else 'ElementMap'}<{arguments}>"
    return f"{QX}{capital(prop.kind)}Slot<{arguments}> {slot}{{*this}};", [
        f"const {collection}& get{name}() const {{ return {slot}.get(); }}",
        f"{collection}& get{name}Mutable() {{ return {slot}.get(); }}",
        has,
        *creator,
    ]


def implementation(schema, owner):
    members = [slot_and_accessors(schema, prop) for prop in owner.properties]
    virtual = [op for op in owner.operations if "static" not in op.modifiers]
    return block(f"class {owner.name}::Impl : public {base_of(owner)}::Impl", [
        "public:",
        f"using BuilderImpl = {owner.name}::BuilderWrapper;",
        f"static constexpr int propertyCount = {len(schema.all_properties(owner.name))};",
        f"Impl(const {QX}Model& model, const {QX}Uuid& identifier, const {QX}meta::Class* type = &metaClass());",
        f"{owner.name} This() const {{ return {owner.name}(const_cast<Impl*>(this)); }}",
        *(accessor for _, accessors in members for accessor in accessors),
        *("virtual " + signature(op) for op in virtual if "private" not in op.modifiers),
        "private:",
        "friend const schema::Package& schema::describe();",
        *("virtual " + signature(op) for op in virtual if "private" in op.modifiers),
        *(slot for slot, _ in members),
    ])


def elements_header(schema):
    body = ["namespace schema {", "struct Package;", "const Package& describe();", "}", ""]
    for enum in schema.enums.values():
        literals = [f"{literal} = {value}," for value, literal in enumerate(enum.literals, 1)]
        body += block(f"enum class {enum.name} : std::int32_t", literals)
        body += [f"const {QX}meta::Enum& metaEnumOf({enum.name});", ""]
    body += [f"class {name};" for name in schema.classes] + [""]
    for emit in (handle, implementation):
        for owner in superclasses_first(schema):
            body += emit(schema, owner)
    return source(schema, ["modelling/Collections.hpp", "modelling/Query.hpp", "modelling/Slots.hpp"], body)


def builder_accessors(prop):
    name, type, index = capital(prop.name), cpp_type(prop.type), prop.index
    store_value = f"({parameter(prop.type)} value) {{ store({index}, {QX}Value::of(value)); }}"
    store_child = f"(std::unique_ptr<{type}::BuilderWrapper> child) {{ store({index}, std::move(child)); }}"
    clear = f"void doClear{name}() {{ clear({index}); }}"
    match prop.kind:
        case "value" | "reference":
            return [f"void doSet{name}{store_value}",
                    f"{type} get{name}() const {{ return pendingValue<{type}>({index}, {default_of(prop)}); }}"]
        case "owned":
            return [f"void doSet{name}{store_child}",
                    f"{type} get{name}() {{ return {QX}elementCast<{type}>(pendingChild({index})); }}"]
        case "set":
            return [f"void doAdd{name}{store_value}",
                    f"void doAdd{name}(const std::vector<{type}>& values) {{ storeAll({index}, values); }}",
                    f"std::vector<{type}> get{name}() const {{ return pendingValues<{type}>({index}); }}",
                    clear]
        case "map":
            return [f"void doAdd{name}{store_child}",
                    f"const std::vector<Pointer>& get{name}() const {{ return pendingChildren({index}); }}",
                    clear]


def builders_header(schema):
    body, done = [], set()

    def emit(owner):
        """After the builders that it derives from or takes, which must be complete types by then."""
        if owner.name in done:
            return
        done.add(owner.name)
        for needed in [owner.superclass, *(prop.type for prop in owner.properties if prop.kind in ("owned", "map"))]:
            if needed:
                emit(schema.classes[needed])
        base = base_of(owner) + "::Impl::BuilderImpl"
        body.extend(block(f"class {owner.name}::BuilderWrapper : public {base}", [
            "public:",
            *(accessor for prop in owner.properties for accessor in builder_accessors(prop)),
            "protected:",
            f"BuilderWrapper(const {QX}Model& model, std::size_t bitCount) : {base}(model, bitCount) {{}}",
        ]))
        body.extend(block(f"class {owner.name}::Builder final : public {QX}TypedBuilder<{owner.name}>",
                          ["public:", "using TypedBuilder::TypedBuilder;"]))
        body.extend([f"{QX}ModelElement::Builder::Pointer create{owner.name}Builder(const {QX}Model& model);", ""])

    for each in schema.classes.values():
        emit(each)
    return source(schema, ["model/Elements.hpp", "modelling/Builder.hpp"], body)


def queries_header(schema):
    body = []
    query, mode = f"{QX}query::Query&", f"{QX}query::ClassMatchMode"
    for owner in superclasses_first(schema):
        base = base_of(owner) + "::Constrainables"
        body += block(f"class {owner.name}::Constrainables : public {base}", [
            "public:",
            f"Constrainables({query} query, const {QX}meta::Class& type, {mode} match) : {base}(query, type, match) {{}}",
            f"explicit Constrainables(std::pair<{query}, {mode}> scope)"
            " : Constrainables(scope.first, metaClass(), scope.second) {}",
            *(f"{type} {name}{{attachment_, {prop.index}}};"
              for prop, name, type in terms(owner.properties, "InstanceAttachment")),
        ])
    return source(schema, ["model/Elements.hpp"], body)


def meta_element(kind, position):
    return f"{{ return MetaPackageZvCache::getInstance()->at<{QX}meta::{kind}>({position}); }}"


def definitions(schema, owner):
    name = owner.name
    yield f"const {QX}meta::Class& {name}::metaClass() {meta_element('Class', owner.position)}"
    yield f"const {QX}Uuid& {name}::Uuid() {{ return metaClass()->identifier(); }}"
    yield (f"{name} {name}::create(const {QX}Model& model, const {QX}Uuid& identifier)"
           f" {{ return {QX}createElement<{name}>(model, identifier); }}")
    yield (f"{name}::Impl::Impl(const {QX}Model& model, const {QX}Uuid& identifier, const {QX}meta::Class* type)"
           f" : {base_of(owner)}::Impl(model, identifier, type) {{}}")
    yield (f"{QX}ModelElement::Builder::Pointer create{name}Builder(const {QX}Model& model)"
           f" {{ return std::make_unique<{name}::Builder>(model); }}")
    for prop, term, type in terms(schema.all_properties(name), "MetaclassAttachment"):
        yield f"const {type}& {name}::{term}() {{ return {QX}query::staticTerm<{type}, {name}, {prop.index}>(); }}"
    for prop in owner.properties:
        if prop.kind in ("owned", "map"):
            call = f"{QX}createInto(This(), getPropertyByIndex({prop.index}), builder, identifier)"
            yield f"{create_into(prop, scope=name + '::Impl::')} {{ return {QX}elementCast<{prop.type}>({call}); }}"
    yield ""


def elements_source(schema):
    body = [f"const {QX}meta::Enum& metaEnumOf({enum.name}) {meta_element('Enum', enum.position)}"
            for enum in schema.enums.values()] + [""]
    for owner in schema.classes.values():
        body += definitions(schema, owner)
    includes = ["model/Builders.hpp", "model/MetaPackageZvCache.hpp", "model/Queries.hpp"]
    return source(schema, includes, body, header=False)


def table_source(schema):
    def row(path, *columns):
        named = f'u"{path[-1]}", "{schema.identifier(*path)}"'
        return "{" + ", ".join([f"{{{named}}}", *columns] if columns else [named]) + "}"

    def rows(items):
        return "{" + "".join(f"\n        {item}," for item in items) + "}"

    def text(value):
        return f'u"{value}"' if value else "nullptr"

    def property_row(owner, prop):
        flags = f"{QX}meta::ValueFlags::{prop.kind if prop.kind in ('set', 'map') else 'one'}"
        return row([owner.name, prop.name], str(prop.index), text(prop.type), flags,
                   flag(prop.kind in ("owned", "map")), text(prop.key), text(prop.default))

    def operation_row(owner, op):
        arguments = ", ".join(row([owner.name, op.name, argument.name], text(argument.type)) for argument in op.arguments)
        invoker = f"[] {{ return {QX}meta::makeInvoker(&{owner.name}::Impl::{op.name}); }}"
        return row([owner.name, op.name], flag("private" not in op.modifiers), text(op.result), f"{{{arguments}}}",
                   "nullptr" if "static" in op.modifiers else invoker)

    classes = [row([owner.name], text(owner.superclass), f"{QX}createCollection<{owner.name}>", f"create{owner.name}Builder",
                   rows(property_row(owner, prop) for prop in owner.properties),
                   rows(operation_row(owner, op) for op in owner.operations))
               for owner in schema.classes.values()]
    enums = [row([enum.name], f"{QX}createCollection<{enum.name}>", rows(row([enum.name, name]) for name in enum.literals))
             for enum in schema.enums.values()]
    body = block("const schema::Package& schema::describe()", [
        f'static const Package package{{{{u"{schema.package}", "{schema.identifier("root")}"}}, u"{schema.uri}",',
        f"{rows(classes)}, {rows(enums)}}};",
        "return package;",
    ], end="}")
    return source(schema, ["model/Builders.hpp", "model/Schema.hpp", "modelling/Invoker.hpp"], body, header=False)


def wrappers_header(schema):
    def binding(owner, op):
        call = f"[](auto arguments) {{ return {QX}meta::invokeStatic({owner.name}::{op.name}, arguments); }}"
        optional = sum(argument.optional for argument in op.arguments)
        return f'{{u"{op.name}", {{{optional}, {call if "static" in op.modifiers else "nullptr"}}}}}'

    def wrapper(name, registration):
        return block(f"struct {name}Wrapper", [f"static void registerClass(ocls::COSPackage* package) {{ {registration}; }}"])

    body = []
    for owner in schema.classes.values():
        bindings = ", ".join(binding(owner, op) for op in owner.operations if "private" not in op.modifiers)
        body += wrapper(owner.name, f"registerModelClass(*package, {owner.name}::metaClass(), {{{bindings}}})")
    for name in schema.enums:
        body += wrapper(name, f"registerEnumClass(*package, metaEnumOf({name}()))")
    body += block("inline void registerClasses(ocls::COSPackage* package)",
                  [f"{name}Wrapper::registerClass(package);" for name in (*schema.classes, *schema.enums)], end="}")
    body += ["/// Calls `visit` with a value of each enumeration.", "template <class Visit>"]
    body += block("void forEachEnumeration(Visit visit)", [f"visit({name}());" for name in schema.enums], end="}")
    includes = ["host/bindings/EnumClass.hpp", "host/bindings/ModelClass.hpp", "model/Elements.hpp", "modelling/Invoker.hpp"]
    return source(schema, includes, body, namespace=schema.package + "::mi")


EMITTERS = {
    "Elements.hpp": elements_header,
    "Elements.cpp": elements_source,
    "Builders.hpp": builders_header,
    "Queries.hpp": queries_header,
    "Schema.cpp": table_source,
    "Wrappers.hpp": wrappers_header,
}


def main(schema_file, *outputs):
    try:
        schema = parse(Path(schema_file).read_text())
    except SchemaError as error:
        sys.exit(f"{schema_file}: {error}")
    for output in map(Path, outputs):
        output.parent.mkdir(parents=True, exist_ok=True)
        output.write_text("\n".join(EMITTERS[output.name](schema)) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
