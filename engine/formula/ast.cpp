/*
 * Builds formula tree nodes and names operators. Each make function allocates one node with
 * make_shared, sets its field and moves the operands into args in the order the accessors read
 * them, so left is args[0] and right is args[1].
 */
#include "engine/formula/ast.h"

#include <array>

namespace qz {

// Any operator other than Minus gives "+".
std::string_view operatorText(UnaryOp op) { return op == UnaryOp::Minus ? "-" : "+"; }

std::string_view operatorText(BinaryOp op) {
    static constexpr std::array<std::string_view, 12> kTexts = {"=", "<>", "<", ">", "<=", ">=",
                                                                "&", "+",  "-", "*", "/",  "^"};
    // Indexed by the enum value, so the twelve texts must stay in the order of BinaryOp's twelve
    // enumerators, Equal through Power.
    return kTexts[static_cast<std::size_t>(op)];
}

std::shared_ptr<NumberNode> makeNumber(double value) {
    auto n = std::make_shared<NumberNode>();
    n->value = value;
    return n;
}

std::shared_ptr<BooleanNode> makeBoolean(bool value) {
    auto n = std::make_shared<BooleanNode>();
    n->value = value;
    return n;
}

std::shared_ptr<UnaryNode> makeUnary(UnaryOp op, NodePtr operand) {
    auto n = std::make_shared<UnaryNode>();
    n->op = op;
    n->args.push_back(std::move(operand));
    return n;
}

std::shared_ptr<BinaryNode> makeBinary(BinaryOp op, NodePtr left, NodePtr right) {
    auto n = std::make_shared<BinaryNode>();
    n->op = op;
    n->args.reserve(2);
    n->args.push_back(std::move(left));
    n->args.push_back(std::move(right));
    return n;
}

}  // namespace qz
