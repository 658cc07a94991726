// Finding the elements of a model by the values of their properties.
//
//     Query(model).where(Information::platform().equals(u"all")).run()
//
// A class's static terms give constraints to pass to `where`. The fields of its `Constrainables` belong
// to one query, and add their constraints to it by themselves.
#pragma once

#include "modelling/Element.hpp"

namespace qx::zero::query {

using Constraint = std::function<bool(const ModelElement&)>;

enum class ClassMatchMode { exact, includeSubclasses };

class Query {
public:
    explicit Query(Model model) : model_(std::move(model)) {}

    Query& where(Constraint constraint);

    /// The elements, at any depth of containment, that meet every constraint.
    std::vector<ModelElement> run() const;

private:
    Model model_;
    std::vector<Constraint> constraints_;
};

Constraint isOfClass(const meta::Class& type, ClassMatchMode mode);

/// Met when the property is the value or, being a map, holds it.
Constraint holds(const meta::Property& property, const Value& value);

class MetaclassAttachment {
public:
    explicit MetaclassAttachment(meta::Class type) : type_(std::move(type)) {}

    const meta::Class& getMetaClass() const { return type_; }
    Constraint attach(Constraint constraint) const;

private:
    meta::Class type_;
};

class InstanceAttachment {
public:
    InstanceAttachment(Query& query, meta::Class type) : query_(query), type_(std::move(type)) {}

    const meta::Class& getMetaClass() const { return type_; }
    Query& attach(Constraint constraint) const { return query_.where(std::move(constraint)); }

private:
    Query& query_;
    meta::Class type_;
};

meta::Property propertyOf(const meta::Class& type, int index);

template <class Attachment>
class Term {
public:
    Term(Attachment attachment, int index)
        : attachment_(std::move(attachment)), property_(propertyOf(attachment_.getMetaClass(), index)) {}

    const Attachment& getAttachment() const { return attachment_; }
    const meta::Property& getProperty() const { return property_; }

protected:
    decltype(auto) require(const Value& value) const { return attachment_.attach(holds(property_, value)); }

private:
    Attachment attachment_;
    meta::Property property_;
};

template <class T, class Attachment>
struct ConstrainableWithAttachment : Term<Attachment> {
    using Term<Attachment>::Term;
    decltype(auto) equals(const T& value) const { return this->require(Value::of(value)); }
};

template <class Target, class Attachment>
struct ConstrainableRelationWithAttachment : Term<Attachment> {
    using Term<Attachment>::Term;
    decltype(auto) contains(const Target& element) const { return this->require(Value::of(element)); }
};

/// The one static term of type `TermType` for the property of `X` with this index.
template <class TermType, class X, int Index>
const TermType& staticTerm() {
    static const TermType term(MetaclassAttachment(X::metaClass()), Index);
    return term;
}

} // namespace qx::zero::query

namespace qx::zero {

/// Making it narrows the query to the class.
class ModelElement::Constrainables {
public:
    Constrainables(query::Query& query, const meta::Class& type, query::ClassMatchMode mode)
        : attachment_(query.where(query::isOfClass(type, mode)), type) {}

protected:
    query::InstanceAttachment attachment_;
};

} // namespace qx::zero
